// The export macro of libMorvellan6.so. The library is compiled with hidden visibility: only what is
// marked MV_EXPORT is exported (the automation server's Dll* entry points, the settings functions of
// the settings program), and every exported name is listed in exports/Morvellan6.txt, which a test
// compares with the library's dynamic symbols. C functions are declared `extern "C" MV_EXPORT` and never
// let an exception out (answer a failure value instead).
#pragma once

#define MV_EXPORT __attribute__((visibility("default")))
