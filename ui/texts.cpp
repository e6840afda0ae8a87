/*
 * texts.cpp: the program's texts, from the string table of its resources
 * in the language Windows chose for the user (its user interface language,
 * English where the program has none of its own), in the workstation's
 * code page. Any thread: each call loads into the caller's buffer.
 */
#include <cstdio>
#include <cstring>

#include "mail/mail.h"
#include "res/resource.h"
#include "ui/internal.h"

const char* LoadUiText(int id, char* out, size_t outSize) {
    if (out == nullptr || outSize == 0) return "";
    if (LoadStringA(appInstance, (UINT)id, out,
                    (int)(outSize > 0x7FFFFFFF ? 0x7FFFFFFF : outSize)) <= 0)
        out[0] = '\0';
    return out;
}

const char* FormatUiText(char* out, size_t outSize, int id, const char* first, const char* second,
                         const char* third) {
    char pattern[1024];
    LoadUiText(id, pattern, sizeof pattern);
    FormatText(out, outSize, pattern, first, second, third);
    return out;
}

/* The form `count` takes in the language of the texts. */
static int PluralForm(uint32_t count) {
    /* The rule comes with the texts, so that it is the one of the language
     * Windows chose for them. */
    char rule[32];
    LoadUiText(IDS_PLURAL_RULE, rule, sizeof rule);
    if (strcmp(rule, "none") == 0) return PluralMany;
    if (strcmp(rule, "fr") == 0) return count <= 1 ? PluralOne : PluralMany;
    if (strcmp(rule, "pl") == 0) {
        if (count == 1) return PluralOne;
        uint32_t tens = count % 100;
        if (count % 10 >= 2 && count % 10 <= 4 && (tens < 12 || tens > 14)) return PluralFew;
        return PluralMany;
    }
    return count == 1 ? PluralOne : PluralMany;
}

const char* FormatCountText(char* out, size_t outSize, int oneId, uint32_t count,
                            const char* second, const char* third) {
    char number[16];
    if (count > MailCountShownMost) {
        snprintf(number, sizeof number, "%u+", (unsigned)MailCountShownMost);
        count = MailCountShownMost;
    } else {
        snprintf(number, sizeof number, "%u", (unsigned)count);
    }
    return FormatUiText(out, outSize, oneId + PluralForm(count), number, second, third);
}
