// The decoder factory: picks, opens and loads the decoder for a file or a block of data.
//
// The extension (of the path, or of the "type" parameter for data) selects candidate modules, tried in
// the order of the call's module list ("modules"); when none opens and loads the picture, the whole
// list is walked once more (ids 8 and 13 excluded). Each attempt builds the decoder only when its module
// is built and enabled, then OpenFile / OpenData and Load (inLoadArg); a decoder failing either is
// deleted and the next one tried. A candidate that refuses (DecodeStatus::Refused: the source is its own,
// the page asked for is not there) ends the choice: the answer is null and its words go to the caller's
// ErrorList. The other candidates that fail stay silent; the decoder chosen reports to the caller's list.
// A module asked for alone reports every failure there. The caller owns the result. The factory keeps no
// state; any thread.
#pragma once

#include "ImportExport/DecoderType.h"

#include <cstdint>
#include <memory>
#include <string>

class ErrorList;
class ImageDecoder;
class Params;

// One module's decoder, opened and loaded; null when the module is disabled, not built, or fails.
std::unique_ptr<ImageDecoder> CreateModuleDecoderFromFile(DecoderType inModule, const char* inPath, int32_t inLoadArg,
                                                          ErrorList* inErrors, Params* inParams);
std::unique_ptr<ImageDecoder> CreateModuleDecoderFromData(DecoderType inModule, const char* inData, int32_t inLength,
                                                          const char* inType, int32_t inLoadArg,
                                                          ErrorList* inErrors, Params* inParams);

// The text after the last '.', at most 9 characters; empty without a '.'.
std::string DecoderExtension(const char* inName);

// The extension rules alone; null when no rule applies, no candidate opens and loads, or one refuses.
std::unique_ptr<ImageDecoder> ChooseDecoderByExtension(const char* inPath, int32_t inLoadArg, ErrorList* inErrors,
                                                       Params* inParams);
std::unique_ptr<ImageDecoder> ChooseDecoderByType(const char* inData, int32_t inLength, const char* inExtension,
                                                  int32_t inLoadArg, ErrorList* inErrors, Params* inParams);

// The whole choice: the extension rules, then (unless a candidate refused) the fallback walk of the module
// list.
std::unique_ptr<ImageDecoder> CreateDecoderFromFile(const char* inPath, int32_t inLoadArg, ErrorList* inErrors,
                                                    Params* inParams);
// The same choice for a file already read: the decoders get its bytes (which must outlive them) in place
// of opening the path again.
std::unique_ptr<ImageDecoder> CreateDecoderFromFileBytes(const char* inPath, const char* inData, int32_t inLength,
                                                         int32_t inLoadArg, ErrorList* inErrors, Params* inParams);
// The extension comes from the "type" parameter of inParams.
std::unique_ptr<ImageDecoder> CreateDecoderFromData(const char* inData, int32_t inLength, int32_t inLoadArg,
                                                    ErrorList* inErrors, Params* inParams);
