// A PDF stream: its dictionary and its data, with the one filter the library applies itself (FlateDecode)
// in both directions.
#pragma once

#include "PDFLib/Atoms/Atom.h"

#include <cstddef>
#include <memory>

class DictAtom;
class PDFBuffer;
class PDFMemStream;
class RefResolver;

// Inflated data beyond this many bytes is refused (a compression bomb, not a document); the
// cross-reference and object streams the reader decodes itself are held to the smaller limit.
constexpr size_t kMaxInflatedBytes = size_t(256) << 20;
constexpr size_t kMaxStructureBytes = size_t(64) << 20;

class StreamAtom : public Atom {
public:
    StreamAtom();
    // Takes the dictionary and reads the data that follows the keyword "stream" at the position.
    StreamAtom(std::unique_ptr<DictAtom> inDict, RefResolver* inResolver, PDFStream& inStream);
    explicit StreamAtom(const StreamAtom& inOther);
    ~StreamAtom() override;

    void Write(PDFStream& inStream, AtomCipher* inCipher) override;
    std::unique_ptr<Atom> Clone() const override;

    void SetDict(std::unique_ptr<DictAtom> inDict);
    DictAtom* GetDict() const;
    // Copies the bytes, or adopts a BigMem block; sets Length.
    void SetData(const void* inData, size_t inLength, bool inAdopt);
    void SetBuffer(std::unique_ptr<PDFBuffer> inBuffer);
    PDFBuffer* GetBuffer() const;
    const uint8_t* GetBytes() const;
    size_t GetDataLength() const;
    // Reads the keyword and the data; a Length that is missing, negative or beyond the data is replaced
    // by the distance to "endstream". The resolver, when given, answers a Length given by reference.
    void ReadStream(PDFStream& inStream, RefResolver* inResolver);
    // Inflates FlateDecode data in place (1 when done or nothing to do, 0 for another filter or bad data).
    bool Decompress();
    void Compress();
    void Clear();

private:
    std::unique_ptr<DictAtom> mDict;
    std::unique_ptr<PDFBuffer> mData;
};

// zlib inflate of the bytes appended to the output stream, at most inLimit bytes: 0 on success, else a
// zlib error (Z_BUF_ERROR past the limit), the output then emptied.
int32_t InflateToStream(const uint8_t* inData, size_t inLength, PDFMemStream& outStream,
                        size_t inLimit = kMaxInflatedBytes);
// zlib compression into the buffer: 0 on success.
int32_t DeflateToBuffer(const uint8_t* inData, size_t inLength, PDFBuffer& outBuffer);
// The stream's data with its filters undone into outData: none, or FlateDecode (as a name or a
// one-element array) with its predictor. False for other filters or bad data.
bool DecodeStreamData(const StreamAtom& inStream, PDFMemStream& outData);
// Undoes a PNG (10..15) or TIFF (2) predictor of the decode parameters in place; false when the
// parameters or the data do not fit together.
bool UndoPredictor(const Atom* inParms, PDFMemStream& ioData);
