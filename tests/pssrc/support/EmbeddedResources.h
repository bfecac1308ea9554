// The built-in resource files (prologs, resource map, encodings, CMaps ...) for test contexts.
#pragma once

class PSContext;
class QuennPSContext;

// Hands the table of GetEmbeddedPSResources to the context, as psrun and the hosts do.
void addEmbeddedResources(PSContext& ioContext);
void addEmbeddedResources(QuennPSContext& ioContext);
