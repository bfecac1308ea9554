// The base of every object the GDI stand-in keeps in the process-wide handle table.
//
// Objects are inserted into the table as std::shared_ptr<GdiObject> and told apart by Kind(). State
// that GDI calls change (what is selected where, colour tables, modes) is guarded by GdiLock()
// (GdiObjectTable.h); pixels are not guarded (see Gdi.h).
#pragma once

#include <cstdint>

namespace platform::gdi {

enum class ObjectKind { Bitmap, MemoryDC, Palette, Pen, Brush, Font };

// Stock objects belong to no one: they may be selected anywhere and are never deleted.
enum class Stock { No, Yes };

class GdiObject {
public:
    GdiObject(ObjectKind inKind, Stock inStock) : mKind(inKind), mStock(inStock) {}
    virtual ~GdiObject() = default;
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    ObjectKind Kind() const { return mKind; }
    bool IsStock() const { return mStock == Stock::Yes; }

private:
    const ObjectKind mKind;
    const Stock mStock;
};

}  // namespace platform::gdi
