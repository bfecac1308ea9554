// Every scan-line row: ScanB and the 1-bit, 8-bit, 16-bit and double rows with their colour forms.
#pragma once

#include "pssrc/ScanAl16.h"
#include "pssrc/ScanAl8.h"
#include "pssrc/ScanAlBW.h"
#include "pssrc/ScanAlD.h"
#include "pssrc/ScanB.h"
