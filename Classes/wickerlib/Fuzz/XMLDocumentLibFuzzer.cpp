// libFuzzer target over the XML documents (built with clang and
// -DRAROD_FUZZ=ON). Seed it with the files that --write-seeds of
// XMLDocumentFuzzReplay writes.
#include "Classes/wickerlib/Fuzz/XMLDocumentFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzXMLDocumentInput(data, size);
}
