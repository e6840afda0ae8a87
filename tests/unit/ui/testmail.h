/*
 * testmail.h: a MailSummary for the dialog tests, built from plain strings.
 * The texts live in the TestMail, so the summary is valid while it lives; the
 * dialogs only read it.
 */
#ifndef TESTS_UNIT_UI_TESTMAIL_H
#define TESTS_UNIT_UI_TESTMAIL_H

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "mail/mail.h"

/* The fields of a test mail; an unset optional is an absent text, an empty
 * vector a list without array. */
struct TestMailFields {
    std::optional<std::string> from;
    std::vector<std::string> sendTo;
    std::vector<std::string> copyTo;
    std::vector<std::string> blindCopyTo;
    std::optional<std::string> subject;
    std::optional<std::string> body;
    std::vector<std::string> replyTo;
    std::optional<std::string> replyAddress; /* the whole name a reply goes to */
    NoteId noteId = 0;
    std::optional<NotesTimeParts> posted; /* UTC */
};

/* Owns the texts and arrays that its `summary` points into. */
struct TestMail {
    MailSummary summary{};
    std::deque<std::string> texts;
    std::deque<std::vector<char*>> arrays;

    explicit TestMail(const TestMailFields& fields) {
        summary.from = Text(fields.from);
        summary.sendTo = List(fields.sendTo);
        summary.copyTo = List(fields.copyTo);
        summary.blindCopyTo = List(fields.blindCopyTo);
        summary.subject = Text(fields.subject);
        summary.body = Text(fields.body);
        summary.replyTo = List(fields.replyTo);
        summary.replyAddress = Text(fields.replyAddress);
        summary.noteId = fields.noteId;
        if (fields.posted) {
            summary.posted = *fields.posted;
            summary.hasPosted = 1;
        }
    }
    TestMail(const TestMail&) = delete;
    TestMail& operator=(const TestMail&) = delete;

    /* A pointer to an owned copy of `value`, or null when absent. */
    char* Text(const std::optional<std::string>& value) {
        if (!value) return nullptr;
        texts.push_back(*value);
        return texts.back().data();
    }
    /* A list over owned copies of `values`; no array when empty. */
    NameList List(const std::vector<std::string>& values) {
        if (values.empty()) return NameList{nullptr, 0};
        arrays.emplace_back();
        for (const std::string& value : values) arrays.back().push_back(Text(value));
        return NameList{arrays.back().data(), static_cast<uint32_t>(values.size())};
    }
};

#endif
