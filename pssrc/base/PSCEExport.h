// Marks the classes and functions that libMorvellan6PSCE.so exports to the graphics library.
#pragma once

#define QPS_EXPORT __attribute__((visibility("default")))
