/*
 * Builds the error list that a failing engine call leaves behind. The reporting methods go through
 * NewError, so a report replaces the previous one instead of adding to it.
 */
#include "ESource/EObject.h"

#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/ValueText.h"

// Defined here, where ErrorList is a complete type, because the unique_ptr member must be able to
// delete it.
EObject::EObject() = default;
EObject::~EObject() = default;

ErrorList& EObject::NewError() {
    mError.reset();
    mError = std::make_unique<ErrorList>();
    return *mError;
}

int32_t EObject::SetPropertyError(const char* inLabel, int32_t inValue, int32_t inQTError, int32_t inWinError) {
    return SetPropertyTextError(inLabel, FormatLong(inValue).c_str(), inQTError, inWinError);
}

int32_t EObject::SetPropertyTextError(const char* inLabel, const char* inValue, int32_t inQTError, int32_t inWinError) {
    NewError().LogSet(inLabel, inValue, inQTError, inWinError);
    return 1;
}

int32_t EObject::GetPropertyError(const char* inLabel, int32_t inQTError, int32_t inWinError) {
    NewError().LogGet(inLabel, inQTError, inWinError);
    return 1;
}

int32_t EObject::ReportError(const char* inMessage) {
    NewError().AddError(inMessage);
    return 1;
}

int32_t EObject::ReportStatus(HRESULT inStatus) {
    NewError().SetStatus(inStatus);
    return 1;
}

// Moving out leaves mError null, so a second call answers null.
std::unique_ptr<ErrorList> EObject::TakeError() { return std::move(mError); }
