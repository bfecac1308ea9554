// Every scan-line row: ScanB and the 1-bit, 8-bit, 16-bit and double rows with their colour forms.
#pragma once

#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/pixel/ScanAlBW.h"
#include "pssrc/pixel/ScanAlD.h"
#include "pssrc/pixel/ScanB.h"
