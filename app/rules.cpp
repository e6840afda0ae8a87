/*
 * rules.cpp: which new mail deserves a notice.
 *
 * A notice that comes for every newsletter and automatic report teaches the
 * user to ignore notices, so the user says which mail is kept quiet: by
 * sender or words of the subject, or all mail not addressed to them in To,
 * per mail file; and whose mail always comes, also in quiet hours and while
 * Windows holds notices back. Mail kept quiet still counts on the envelope
 * and in its tip: nothing is hidden, it only opens no notice and plays no
 * sound.
 */
#include "app/app.h"

/* The rules of the mail file that `mailbox` names. */
static const MailboxRules* RulesOf(const NotifierSettings* settings, int mailbox) {
    if (mailbox >= 1 && mailbox <= OtherMailboxesMost) return &settings->others[mailbox - 1].rules;
    return &settings->ownRules;
}

MailVerdict JudgeMail(const NotifierSettings* settings, const MailSummary* summary,
                      const char* userName) {
    const char* sender = summary->fromWhole != nullptr ? summary->fromWhole : summary->from;
    if (RuleListNames(settings->important, sender)) return MailImportant;
    const MailboxRules* rules = RulesOf(settings, summary->mailbox);
    if (RuleListNames(rules->never, sender) || RuleListInText(rules->never, summary->subject))
        return MailCountedOnly;
    /* Only when the user is named in To (not only in Cc, nor through a
     * group). A user whose name cannot be read is not told from others:
     * the mail is announced rather than kept quiet on a guess. */
    if (rules->onlyToMe && userName != nullptr && userName[0] != '\0' &&
        !NameListHas(&summary->sendToWhole, userName))
        return MailCountedOnly;
    return MailAnnounced;
}
