/*
 * rules.cpp: the text side of the user's rules for what is announced:
 * whether two names are the same person, as the mail system compares them,
 * and whether a mail's sender or subject is named by a list the user typed.
 *
 * A name is hierarchical ("CN=Jane Doe/OU=Sales/O=Acme", or abbreviated
 * "Jane Doe/Sales/Acme", with or without "@Domain" at its end) or flat ("Jane
 * Doe", "jane@acme.example"). Two hierarchical names are the same when every
 * component is, their "CN="-style labels aside; when either is flat, the
 * common names are compared, as the mail system resolves a short name.
 * Letters compare with their ASCII case aside; other letters as they are.
 */
#include <cstring>

#include "mail/mail.h"

/* ASCII letters in lower case, every other byte as it is. */
static unsigned char Folded(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? (unsigned char)(c - 'A' + 'a') : c;
}

static int SameFolded(const char* a, const char* b, size_t length) {
    for (size_t i = 0; i < length; i++)
        if (Folded((unsigned char)a[i]) != Folded((unsigned char)b[i])) return 0;
    return 1;
}

/* One component of a hierarchical name, its label and blanks left out. */
struct NamePart {
    const char* start;
    size_t length;
};

/* The components of `name` into parts (at most `most`); returns how many
 * there are (more than `most` are counted, not stored). "@Domain" after the
 * last component of a hierarchical name is left out: it says where the
 * name is known, not who it is. */
static size_t SplitName(const char* name, NamePart* parts, size_t most) {
    size_t length = strlen(name);
    if (memchr(name, '/', length) != nullptr) {
        const char* at = strrchr(name, '@');
        if (at != nullptr && strchr(at, '/') == nullptr) length = (size_t)(at - name);
    }
    size_t count = 0, begin = 0;
    while (begin <= length) {
        size_t end = begin;
        while (end < length && name[end] != '/') end++;
        size_t first = begin, last = end;
        while (first < last && name[first] == ' ') first++;
        while (last > first && name[last - 1] == ' ') last--;
        /* "CN=", "OU=", "O=", "C=": the label of the abbreviated form. */
        size_t letters = first;
        while (letters < last && ((name[letters] >= 'A' && name[letters] <= 'Z') ||
                                  (name[letters] >= 'a' && name[letters] <= 'z')))
            letters++;
        if (letters > first && letters - first <= 2 && letters < last && name[letters] == '=') {
            first = letters + 1;
            while (first < last && name[first] == ' ') first++;
        }
        if (count < most) parts[count] = NamePart{name + first, last - first};
        count++;
        begin = end + 1;
    }
    return count;
}

/* The most components compared; a name of more is compared by its first. */
#define NamePartsMost 16

int NamesMatch(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return 0;
    NamePart left[NamePartsMost], right[NamePartsMost];
    size_t leftCount = SplitName(a, left, NamePartsMost);
    size_t rightCount = SplitName(b, right, NamePartsMost);
    if (left[0].length == 0 || right[0].length == 0) return 0;
    size_t compared = 1; /* a flat name: the common names */
    if (leftCount > 1 && rightCount > 1) {
        if (leftCount != rightCount) return 0;
        compared = leftCount < NamePartsMost ? leftCount : NamePartsMost;
    }
    for (size_t i = 0; i < compared; i++)
        if (left[i].length != right[i].length ||
            !SameFolded(left[i].start, right[i].start, left[i].length))
            return 0;
    return 1;
}

int NextRuleEntry(const char* list, size_t* position, char* entry, size_t entrySize) {
    size_t at = *position;
    for (;;) {
        while (list[at] == ';' || list[at] == ' ') at++;
        if (list[at] == '\0') {
            *position = at;
            return 0;
        }
        size_t start = at;
        while (list[at] != '\0' && list[at] != ';') at++;
        size_t end = at;
        while (end > start && list[end - 1] == ' ') end--;
        *position = at;
        /* An entry too long for the room is no entry: cut, it would name
         * another sender or match more subjects than meant. */
        if (end - start >= entrySize) continue;
        memcpy(entry, list + start, end - start);
        entry[end - start] = '\0';
        return 1;
    }
}

/* Whether the entry `word` stands in `text`, case aside. */
static int TextHolds(const char* word, const char* text) {
    size_t textLength = strlen(text), wordLength = strlen(word);
    for (size_t at = 0; at + wordLength <= textLength; at++)
        if (SameFolded(text + at, word, wordLength)) return 1;
    return 0;
}

/* Whether an entry of `list` matches `against` by `matches`. */
static int AnyRuleEntry(const char* list, const char* against,
                        int (*matches)(const char* entry, const char* against)) {
    if (list == nullptr || against == nullptr) return 0;
    char entry[RuleEntrySize];
    size_t position = 0;
    while (NextRuleEntry(list, &position, entry, sizeof entry))
        if (matches(entry, against)) return 1;
    return 0;
}

int RuleListNames(const char* list, const char* name) {
    return AnyRuleEntry(list, name, NamesMatch);
}

int RuleListInText(const char* list, const char* text) {
    return AnyRuleEntry(list, text, TextHolds);
}

int NameListHas(const NameList* list, const char* name) {
    for (uint32_t i = 0; list != nullptr && i < list->count; i++)
        if (NamesMatch(list->entries[i], name)) return 1;
    return 0;
}
