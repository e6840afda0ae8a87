/*
 * texts_test.cpp: the string tables of every language (the .str files of res/texts/)
 * against English's: each language has every text and no other, none
 * empty, each with the same places for what the program puts in (%1, %2,
 * %3), so that no text shows a raw "%2" or leaves a name out.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

/* The texts of the .str file `name` of the texts folder, by their ids. */
std::map<std::string, std::string> ReadTexts(const std::string& name) {
    std::ifstream file(std::string(TEXTS_DIR "/") + name);
    std::stringstream content;
    content << file.rdbuf();
    std::map<std::string, std::string> texts;
    const std::string all = content.str();
    std::regex entry(R"re(TEXT_ENTRY\((IDS_[A-Z_]+), "((?:[^"\\]|\\.)*)"\))re");
    for (std::sregex_iterator it(all.begin(), all.end(), entry), end; it != end; ++it) {
        EXPECT_EQ(texts.count((*it)[1]), 0u) << name << ": " << (*it)[1] << " twice";
        texts[(*it)[1]] = (*it)[2];
    }
    return texts;
}

/* The places %1, %2 and %3 that `text` has. */
std::set<char> Places(const std::string& text) {
    std::set<char> places;
    for (size_t i = 0; i + 1 < text.size(); i++)
        if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '3') places.insert(text[i + 1]);
    return places;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(Texts, EveryLanguageHasEveryTextWithItsPlaces) {
    std::map<std::string, std::string> english = ReadTexts("en.str");
    ASSERT_GT(english.size(), 50u);
    for (const char* file : {"de.str", "fr.str", "pl.str", "ja.str"}) {
        SCOPED_TRACE(file);
        std::map<std::string, std::string> texts = ReadTexts(file);
        for (const auto& [id, text] : english) {
            auto found = texts.find(id);
            if (found == texts.end()) {
                ADD_FAILURE() << id << " is missing";
                continue;
            }
            EXPECT_FALSE(found->second.empty()) << id;
            std::set<char> want = Places(text), got = Places(found->second);
            /* The one-form of a counted text may write the count out, as
             * English does ("1 new mail"), or take it (French: 0 and 1). */
            if (EndsWith(id, "_ONE") || EndsWith(id, "_ONE_FROM")) {
                want.erase('1');
                got.erase('1');
            }
            EXPECT_EQ(got, want) << id << ": \"" << found->second << "\"";
        }
        for (const auto& [id, text] : texts)
            EXPECT_EQ(english.count(id), 1u) << id << " is not one of English's";
    }
}

/* The plural rule of each language is one the program knows. */
TEST(Texts, EachLanguageNamesAKnownPluralRule) {
    const std::map<std::string, std::string> rules = {
        {"en.str", "one/other"}, {"de.str", "one/other"}, {"fr.str", "fr"},
        {"pl.str", "pl"},        {"ja.str", "none"}};
    for (const auto& [file, rule] : rules)
        EXPECT_EQ(ReadTexts(file)["IDS_PLURAL_RULE"], rule) << file;
}

} // namespace
