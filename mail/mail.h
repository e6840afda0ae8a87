/*
 * mail.h: the connection to the user's mail file and mail.box, reading a
 * mail into a MailSummary, building an outgoing message in mail.box, and the
 * text routines both share.
 *
 * No window is touched here: besides the Notes operations of notes/notes.h
 * only the system's environment, paths, code page and a wait. Nothing here
 * shows anything to the user; failures go up as statuses. Heap texts are
 * allocated with malloc and belong to exactly one record; each record kind
 * has one release routine.
 */
#ifndef MAIL_MAIL_H
#define MAIL_MAIL_H

#include <cstddef>
#include <cstdint>

#include "notes/notes.h"

/* ---- connection.cpp: the Notes runtime and the open databases ----------- */

/* The databases the notifier keeps open between OpenMailConnection and
 * CloseMailConnection. */
struct MailConnection {
    DatabaseHandle mailFileDb;        /* the user's mail file */
    DatabaseHandle mailBoxDb;         /* mail.box on the same server, while a send needs it */
    CollectionHandle inboxCollection; /* the "($Inbox)" view of the mail file */
};

/* All zero while nothing is open; a nonzero field is an open handle. */
extern MailConnection mailConnection;

/* The steps of the open, in their order. */
enum ConnectionStep {
    ConnectionOpened = 0,     /* none failed */
    ConnectionStartRuntime,   /* NotesStartup */
    ConnectionMailServerName, /* notes.ini's MailServer */
    ConnectionMailFileName,   /* notes.ini's MailFile */
    ConnectionServerPath,     /* the network path of the mail file or of mail.box */
    ConnectionMailFile,       /* opening the mail file */
    ConnectionMailBox,        /* opening mail.box */
    ConnectionFindInbox,      /* finding the "($Inbox)" view */
    ConnectionInboxView,      /* opening its collection */
};

/* What an open has to tell beyond whether it succeeded. */
struct ConnectionOutcome {
    ConnectionStep failedStep; /* ConnectionOpened when the whole connection is open */
    NotesStatus status;        /* the failed step's status */
    /* The "Preferences" bit was clear (it is set now): the mail client must
     * be restarted to see it. Told also when a later step failed. */
    int restartWarning;
    /* Where the database is whose open failed (the mail file or mail.box;
     * its file, as NotesDatabasePlace tells it, else its network path);
     * empty for the other steps. */
    char place[1024];
};

/* The longest server or file name taken from notes.ini; a longer one would
 * be cut into another name, so it fails its step with NotesErrTooLarge. */
#define ConnectionNameLimit 255

/* Starts the Notes runtime with the process's `argc` and `argv`, waits as
 * long as notes.ini asks (SecondsToWaitBeforeInitializing), sets the
 * "Preferences" bit the client needs, and opens the mail file named by
 * "MailServer" and "MailFile", that server's mail.box (so that one that
 * cannot be opened is said at the start) and the collection of the inbox
 * view. Returns NotesOk when the whole connection is open, else the failed
 * step's status, with everything closed again and the runtime ended once it
 * had started. *outcome (may be null) says which step failed. Shows
 * nothing. */
NotesStatus OpenMailConnection(int argc, char** argv, ConnectionOutcome* outcome);

/* Closes mail.box until a send asks for it again (OpenedMailBox), so that a
 * notifier that never sends holds only its mail file; the frame calls it
 * once the start is over, which then does not wait for the close. */
void LetMailBoxGo(void);

/* mail.box of the mail file's server into *mailBox: the open one, else
 * opened again and kept open until LetMailBoxGo or CloseMailConnection.
 * Returns NotesOk, or the status of the path or the open (*mailBox 0), and
 * then tries again at the next call. */
NotesStatus OpenedMailBox(DatabaseHandle* mailBox);

/* Closes what is open, the collection before the databases and mail.box
 * before the mail file, then ends the Notes runtime (once) and zeroes the
 * connection. Safe whatever is open, and again. */
void CloseMailConnection(void);

/* The other mail files the user watches beside their own (a team's shared
 * mail file, a mail-in database): at most this many. A mailbox is named by
 * its number: 0 the user's own mail file, 1 to OtherMailboxesMost the
 * others. */
#define OtherMailboxesMost 16
#define MailboxesMost (OtherMailboxesMost + 1)

/* Opens the mail file `file` of `server` as mailbox `mailbox` (1 to
 * OtherMailboxesMost), and the collection of its inbox view, as the user's
 * own is opened (with the same checks of the file); whatever it had open
 * before is closed first. With the connection open. Returns NotesOk, or the
 * failed step's status with nothing of it left open; *step says which
 * (ConnectionServerPath, ConnectionMailFile, ConnectionFindInbox or
 * ConnectionInboxView). */
NotesStatus OpenOtherMailbox(int mailbox, const char* server, const char* file,
                             ConnectionStep* step);

/* Closes mailbox `mailbox` (1 to OtherMailboxesMost) when it is open. */
void CloseOtherMailbox(int mailbox);

/* The open mail file of mailbox `mailbox` and the collection of its inbox
 * view; 0 when it is not open. */
DatabaseHandle MailboxDatabase(int mailbox);
CollectionHandle MailboxInbox(int mailbox);

/* A number that is another at every opening of mailbox `mailbox`, so that
 * a mail read before it was closed or opened on another file is never
 * taken for one of the file open now; 0 while it is not open. */
uint32_t MailboxOpening(int mailbox);

/* ---- mailfile.cpp: the status texts, the two operations of the dialogs --- */

/* Capacity passed with every 2048-byte error text. */
#define ErrorTextCapacity 2047

/* A status that the mail operations make themselves (not the library): a
 * text of the mail that the library could not translate into its character
 * set. Its low 14 bits are none of the library's named statuses. */
#define MailErrUntranslatable 0x3F01
/* Another of theirs: a notes.ini variable the connection needs is not there. */
#define MailErrIniVariableMissing 0x3F02

/* Writes the text for the failing `status` into errorText, at most
 * errorCapacity characters, and terminates it: the mail operations' own for
 * the statuses they make, else the library's for the status's low 14 bits,
 * ended at the length the library reports. */
void WriteStatusText(NotesStatus status, char* errorText, uint32_t errorCapacity);

/* Deletes the mail of `summary` from the user's mail file. Returns the
 * status: NotesErrNoteNotFound when it was gone already. */
struct MailSummary;
NotesStatus DeleteMail(const MailSummary* summary);
/* (From the mail file of the mailbox it was read in; NotesErrDatabaseReplaced
 * when that mailbox was closed or opened again since.) */

/* The current user's name in the workstation's code page into `out`
 * (outSize bytes, terminated; empty on failure). Returns the status. */
NotesStatus ReadUserName(char* out, size_t outSize);

/* ---- the summary of one mail (summary.cpp) --------------------------------- */

/* The names of a list item: an owned array of `count` owned texts, or no
 * array and a count of 0. */
struct NameList {
    char** entries;
    uint32_t count;
};

/* Everything the dialogs and a reply see of one mail. Texts are in the
 * workstation's code page. */
struct MailSummary {
    char* from;              /* "From", shortened to its common name */
    char* fromWhole;         /* "From" whole, as the rules compare it */
    NameList sendTo;         /* "SendTo", each name shortened */
    NameList sendToWhole;    /* "SendTo", each name whole, as the rules compare it */
    NameList copyTo;         /* "CopyTo", each name shortened */
    NameList blindCopyTo;    /* "BlindCopyTo", each name shortened */
    char* subject;           /* "Subject", whole */
    char* body;              /* "Body" as plain text */
    NameList replyTo;        /* "ReplyTo", each name shortened */
    char* replyAddress;      /* the whole name a reply goes to: the first ReplyTo, else From */
    NoteId noteId;           /* the mail's note ID in the user's mail file */
    NotesTimeParts posted;   /* "PostedDate": when it was sent, in UTC */
    int hasPosted;           /* the mail has a PostedDate */
    int bodyUnreadable;      /* the mail has a body, damaged in the file: `body` is empty */
    uint32_t bodyUnread;     /* bytes of the stored body past what `body` holds (0: whole) */
    int mailbox;             /* the mail file it is in: 0 the user's own, else another watched */
    uint32_t mailboxOpening; /* which opening of that file (MailboxOpening) it was read in */
};

/* Buffer sizes of the readers, terminator included. */
#define SummaryTextBufferSize 2048
#define SummaryListBufferSize 8196
#define SummaryBodyBufferSize 32768
#define ShortenWorkBufferSize 512

/* ---- summary.cpp (the caller releases with FreeMailSummary) -------------- */

/* Reads mail `noteId` of the user's mail file into an owned record in
 * *summary. Returns NotesOk, or the status of a mail that cannot be opened
 * (NotesErrNoMemory when memory runs out), with *summary null. */
NotesStatus ReadMailSummary(NoteId noteId, MailSummary** summary);
/* The same for mail `noteId` of mailbox `mailbox` (the number of
 * MailboxDatabase), which the record names. */
NotesStatus ReadMailboxSummary(int mailbox, NoteId noteId, MailSummary** summary);

/* Releases `summary` and everything it owns. Accepts a record in any state
 * of filling, and null. */
void FreeMailSummary(MailSummary* summary);

/* The readers of ReadMailSummary. Each gives owned results. */

/* Reads the text item `itemName` of the open `note` (at most 2047 bytes),
 * translates it and gives an owned copy; shortened to its common name when
 * `shorten` is nonzero. A missing item gives an empty text. Null only when
 * memory runs out. */
char* ReadSummaryText(NoteHandle note, const char* itemName, uint32_t shorten);

/* Reads the list item `itemName` of the open `note` as one comma-joined text
 * (at most 8195 bytes) and gives an owned array with one owned entry per
 * piece, in order, writing their number through `count`; null and 0 when the
 * item is missing, empty or made only of commas. Each entry is shortened to
 * its common name when `shorten` is nonzero; an entry too long for the
 * shortening work buffer is kept whole rather than cut. When memory runs
 * out the list ends at the entries already stored. */
char** ReadSummaryList(NoteHandle note, const char* itemName, uint32_t* count, uint32_t shorten);

/* Reads the item `itemName` of the open `note` as plain text (at most 32767
 * bytes), translates it into the summary's own buffer and gives it; line
 * breaks stay as read. With `unread` not null, also how many bytes of the
 * stored value were left unread (0 when it was read whole). A missing item
 * gives an empty text. Null only when memory runs out. */
char* ReadSummaryBody(NoteHandle note, const char* itemName, uint32_t* unread);

/* Gives an owned copy of the common-name part of `name`: the common-name
 * component that SplitHierarchicalName finds, ended before its first "/".
 * When the name cannot be split, or has no common name, the whole name is
 * copied. Null only when memory runs out. */
char* ShortenToCommonName(const char* name);

/* ---- showntext.cpp: the texts of a mail as they may be shown -------------- */

/* Copies the `length` bytes of `text` into `out` (outSize bytes, terminated)
 * with every NUL made the mark "[U+0000]", so that a NUL inside a value
 * cannot hide the rest of it; cut at the last whole character or mark that
 * fits. Returns the length written. */
size_t MarkNuls(const char* text, size_t length, char* out, size_t outSize);

/* An owned copy (malloc) of the workstation text `text` in which every
 * control character, and with the UTF-8 code page every bidirectional
 * formatting character, is the visible mark "[U+XXXX]"; tab, CR and LF are
 * kept when `keepLines` is nonzero. Null when memory runs out. */
char* CopyShownText(const char* text, int keepLines);

/* As CopyShownText for the owned (malloc) `text` of `length` bytes before
 * its NUL, which it takes: gives `text` itself, fitted to its size, when
 * nothing in it needs a mark, else the copy (and frees `text`). The caller
 * knows the length from making the text: a body is not walked for it.
 * Null when memory runs out. */
char* TakeShownText(char* text, size_t length, int keepLines);

/* As TakeShownText with tab, CR and LF kept (a body), and the number of its
 * line ends (CR LF) in *lineEnds, counted by the same look that finds what
 * needs a mark: a body of 32 KB is not walked again to count its lines.
 * Null when memory runs out (*lineEnds is then not known). */
char* TakeShownLines(char* text, size_t length, size_t* lineEnds);

/* The length of the longest start of the workstation text `text` (`length`
 * bytes, in the code page `codePage`) that is at most `limit` bytes long
 * and ends between two letters: in a double-byte code page a lead byte
 * keeps the byte after it, in UTF-8 a cut never falls before a
 * continuation byte. */
size_t WholeLettersWithin(uint32_t codePage, const char* text, size_t length, size_t limit);

/* The quote a reply starts with, into `out` (outSize bytes, terminated):
 * two empty lines for the answer, `intro` (who wrote, and when) on a line
 * of its own, and every line of `body` after "> " and ended by CR LF (a
 * line ends at CR LF, CR or LF). What does not fit is left out at a whole
 * line; then, or when `bodyCut` says that `body` is only the start of the
 * mail, the quote ends with `cutLine` (null: nothing) as a quoted line of
 * its own. Returns the length. */
size_t WriteReplyQuote(const char* intro, const char* body, int bodyCut, const char* cutLine,
                       char* out, size_t outSize);

/* Writes `pattern` into `out` (outSize bytes, terminated) with each "%1",
 * "%2" and "%3" replaced by `first`, `second` and `third` (null: empty), in
 * whatever order the pattern has them, as the texts of every language need.
 * What does not fit is left out at a whole letter. Returns the length. */
size_t FormatText(char* out, size_t outSize, const char* pattern, const char* first,
                  const char* second = nullptr, const char* third = nullptr);

/* The mark of a text cut to fit, "…", in the workstation's code page (or
 * "..." where it has no such letter), with its NUL into `out` (8 bytes). */
void CutMark(char out[8]);

/* The longest paragraph the Quick view hands its field: an edit control
 * lays out a long line without breaks slowly (seconds under Wine for 32 KB),
 * so a longer one is broken where the field would wrap it anyway. */
#define QuickViewParagraphLimit 1024

/* The body as the Quick view shows it, an owned text (malloc), null when
 * memory runs out: `body` with every paragraph longer than
 * QuickViewParagraphLimit broken by a CR LF at its last blank within the
 * limit (else between two plain ASCII letters, never inside a letter of
 * more bytes; with neither it stays whole), and, when `unreadBytes` of the
 * mail were not read, a last line that says about how much more there is
 * and that the mail client shows it all: `kilobytesLine`, or from 1 MB on
 * `megabytesLine`, each with %1 the amount. */
char* QuickViewBodyText(const char* body, uint32_t unreadBytes, const char* kilobytesLine,
                        const char* megabytesLine);

/* ---- listtext.cpp: list texts, shared by reading and sending ------------- */

/* Finds the next piece of the comma-separated `text` at or after *position.
 * Separators before the piece are skipped, so runs of commas and commas at
 * either end never give an empty piece. On success *pieceStart and
 * *pieceLength describe the piece (it is not terminated in `text`) and
 * *position is left on the character that ended it; returns 1. Returns 0, and
 * leaves *position at the text's end, when no piece is left. */
int NextListPiece(const char* text, size_t* position, size_t* pieceStart, size_t* pieceLength);

/* Nonzero when the comma-separated `text` names anybody: some piece holds a
 * character other than a blank (0x20). */
int ListTextHasName(const char* text);

/* ---- rules.cpp: names and words of the user's rules ---------------------- */

/* Whether the names `a` and `b` are the same person as the mail system
 * compares them: two hierarchical names component by component, their
 * "CN=" labels and an "@Domain" at the end aside; when either is flat, the
 * common names. ASCII letters compare with their case aside. An empty name
 * matches nothing. */
int NamesMatch(const char* a, const char* b);

/* The longest entry of a rule's list, terminator included: a longer one
 * is left out rather than cut. */
#define RuleEntrySize 256

/* The next entry of the ";"-separated `list` at or after *position into
 * `entry` (entrySize bytes, terminated), its blanks at either end trimmed;
 * empty entries are skipped. Returns 1, or 0 at the end of the list. */
int NextRuleEntry(const char* list, size_t* position, char* entry, size_t entrySize);

/* Whether an entry of `list` is the same person as `name` (NamesMatch). */
int RuleListNames(const char* list, const char* name);

/* Whether an entry of `list` stands in `text`, ASCII case aside. */
int RuleListInText(const char* list, const char* text);

/* Whether an entry of `list` is the same person as `name`. */
int NameListHas(const NameList* list, const char* name);

/* ---- message.cpp: the outgoing message ----------------------------------- */

/* Builds the mail in mail.box and saves it. `toWhole` (null: none) is one
 * more recipient in To, before those of `to`, taken whole (a name with a
 * comma in it, a reply's sender). The texts are in the
 * workstation's code page and must be writable: the address fields are
 * trimmed and the body's line breaks converted, each in place. Every text is
 * translated into the Notes character set as it goes into the message, each
 * list entry on its own; one that would not fit is refused with
 * NotesErrTooLarge, never cut. Returns 0 when saved, else the first failing
 * status with everything released and nothing saved. */
NotesStatus SendComposedMail(char* to, char* cc, char* bcc, char* from, char* subject, char* body,
                             const char* toWhole);

/* What SendComposedMail returns when a recipients list does not fit its
 * item: the library's NotesErrTooLarge, marked in the bit above the status
 * code (which StatusText does not read), so that the caller can say that
 * the mail has too many recipients. */
#define SendTooManyRecipients ((NotesStatus)(NotesErrTooLarge | 0x8000))

/* Adds the recipients item `itemCode` to `message` from the comma-separated
 * workstation text `text`, each entry translated into the Notes character
 * set: the first piece as it stands, every further piece trimmed of
 * blanks, and pieces made only of blanks skipped without taking an index.
 * A text without a name in it adds nothing and returns 0. *list is 0 on return
 * unless a list was allocated and not taken by the message; the caller then
 * frees it. Returns the first failing status, or 0. */
NotesStatus WriteAddressList(NoteHandle message, uint16_t itemCode, const char* text,
                             BlockHandle* list);
/* As WriteAddressList, with `whole` (null: none) the list's first entry,
 * taken whole, before those of `text`. */
NotesStatus WriteAddressListAfter(NoteHandle message, uint16_t itemCode, const char* whole,
                                  const char* text, BlockHandle* list);

/* Adds the "$Fonts" item to `message`: a table of one face, number 5,
 * "Terminal". The record is laid out byte by byte, words little-endian. */
NotesStatus AddFontTable(NoteHandle message);

/* Turns every CR LF of `text` into a blank and a NUL, in place, walking up to
 * the NUL that ended the text before the call; a lone CR or LF stays. The
 * bytes keep their count, so each line but the last ends in a blank and a
 * NUL inside the original length. */
void ConvertLineBreaks(char* text);

/* Copies `length` bytes of `source` (-1: up to its NUL) to `destination`,
 * which may be the same text, and removes blanks (0x20 only; tabs, CR and LF
 * stay) from both ends. `destination` must hold length + 1 bytes. Returns
 * `destination`. */
char* TrimBlanks(char* destination, const char* source, int32_t length);

#endif
