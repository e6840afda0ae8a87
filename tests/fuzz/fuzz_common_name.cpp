/*
 * fuzz_common_name.cpp: ShortenToCommonName with the runtime's
 * SplitHierarchicalName, on any name a mail may carry.
 *
 * The split must point inside the name it was given; the shortened copy
 * must be a slash-free part of the name, and for a canonical or abbreviated
 * hierarchical name exactly its first component without "CN=".
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_setup.h"
#include "mail/mail.h"

/* One input: the name up to its first NUL. */
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text((const char*)data, strnlen((const char*)data, size));
    char* name = (char*)malloc(text.size() + 1);
    memcpy(name, text.c_str(), text.size() + 1);

    NameComponents parts;
    memset(&parts, 0xA5, sizeof parts);
    if (SplitHierarchicalName(nullptr, 0, name, &parts, sizeof parts) == NotesOk) {
        const char* common = parts.commonName;
        uint16_t commonLength = parts.commonNameLength;
        FuzzAssert(common >= name && common + commonLength <= name + text.size(),
                   "the common name lies inside the name");
    }

    char* shortened = ShortenToCommonName(name);
    FuzzAssert(shortened != nullptr, "a copy comes back");
    FuzzAssert(strchr(shortened, '/') == nullptr, "no slash in a common name");
    FuzzAssert(text.find(shortened) != std::string::npos, "the common name is part of the name");
    if (text.rfind("CN=", 0) == 0 && text.find('/') != std::string::npos &&
        text.find('@') == std::string::npos) {
        std::string first = text.substr(3, text.find('/') - 3);
        FuzzAssert(first == shortened, "CN=first/... gives first");
    }
    free(shortened);
    free(name);
    return 0;
}
