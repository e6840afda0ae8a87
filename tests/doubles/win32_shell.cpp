/*
 * win32_shell.cpp: the part of the Win32 double that stands for the shell's
 * folders (SHGetFolderPathA), deleting a file, and the shell's link object
 * through COM (CoInitializeEx, CoCreateInstance, CoUninitialize), with
 * Windows' rules: objects only in an apartment the thread has entered, each
 * object released, an uninitialise for each initialise.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "win32_double_internal.h"

using win32double::internal::LogCall;
using win32double::internal::Refuse;
using win32double::internal::SetError;
using win32double::internal::StateLock;

extern "C" {
const CLSID CLSID_ShellLink = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IShellLinkA = {0x000214EE, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IPersistFile = {0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
}
/* The accessibility service's class and interface, and the role and name
 * properties, as oleacc.h gives them. */
static const CLSID AccPropServicesClass = {
    0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
static const IID AccPropServicesInterface = {
    0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};
static const GUID RoleProperty = {
    0xcb905ff2, 0x7bd1, 0x4c05, {0xb3, 0xc8, 0xe6, 0xc2, 0x41, 0x36, 0x4d, 0x70}};
static const GUID NameProperty = {
    0x608d3df8, 0x8128, 0x4aa7, {0xa4, 0x28, 0xf5, 0x5e, 0x49, 0x26, 0x72, 0x91}};

namespace win32double {
namespace {

const char* const UserStartup =
    "C:\\Users\\jroe\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup";
const char* const CommonStartup =
    "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup";

// Keyed by CSIDL number. It is empty until ResetShell or SetShellFolder fills it, and
// SHGetFolderPathA fails for a folder that has no entry.
std::map<int, std::string> shellFolders;
/* The annotations of windows' client objects: role and name. */
std::map<HWND, std::pair<long, std::string>> annotations;
// Grows at the back, oldest first, and the same path may stand in it more than once. Only
// ResetShell takes entries out.
std::vector<ShortcutRecord> savedShortcuts;
// Raised by the constructors of both COM classes below and lowered when a Release brings an
// object's own count to zero, so a reference somebody forgot to release shows as a count above
// zero.
int liveObjects = 0;
// Depth of CoInitializeEx calls not yet matched by CoUninitialize. CoCreateInstance refuses to
// work while it is zero.
int apartments = 0;
// A failure waiting for the next Save, which hands it out once and puts back S_OK. S_OK means that
// none is waiting.
HRESULT nextSaveFailure = S_OK;

bool SameGuid(const GUID& a, const GUID& b) {
    // Comparing raw bytes is sound because a GUID has no padding: 4 + 2 + 2 + 8 bytes make 16.
    return memcmp(&a, &b, sizeof a) == 0;
}

/* UTF-16 as UTF-8, for the record. */
std::string Narrow(LPCWSTR text) {
    std::string out;
    // A null text skips the loop and gives an empty string, so callers may pass their pointer on
    // unchecked.
    for (; text && *text; text++) {
        char32_t c = *text;
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            // Two bytes, the upper bits first. For U+00E9, 0xE9 >> 6 is 3, giving 0xC3, and the
            // low six bits 0x29 give 0xA9.
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        } else {
            // Three bytes of 4, 6 and 6 bits. U+20AC becomes 0xE2 (0xE0 | 2), 0x82 (0x80 | 0x02)
            // and 0xAC (0x80 | 0x2C).
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

/* The shell's link object: one object with both interfaces, counted. */
class ShellLink : public IShellLinkA, public IPersistFile {
  public:
    ShellLink() {
        liveObjects++;
    }
    virtual ~ShellLink() = default;
    // Each interface is a separate base with its own part of the object, so the pointer must be
    // cast to the base that was asked for; handing out plain this would give the wrong method
    // table for one of them. An unknown id nulls the result and adds no reference.
    HRESULT STDMETHODCALLTYPE QueryInterface(const IID& iid, void** object) override {
        std::lock_guard<std::recursive_mutex> guard(StateLock());
        LogCall("IShellLinkA::QueryInterface", {});
        if (!object) return E_FAIL;
        if (SameGuid(iid, IID_IShellLinkA)) {
            *object = static_cast<IShellLinkA*>(this);
        } else if (SameGuid(iid, IID_IPersistFile)) {
            *object = static_cast<IPersistFile*>(this);
        } else {
            *object = nullptr;
            return (HRESULT)0x80004002L; /* E_NOINTERFACE */
        }
        references++;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef(void) override {
        return (ULONG)++references;
    }
    ULONG STDMETHODCALLTYPE Release(void) override {
        // The new count is kept in a local because the object, and its member with it, is gone
        // after delete this.
        int left = --references;
        if (left == 0) {
            liveObjects--;
            delete this;
        }
        return (ULONG)left;
    }
    HRESULT STDMETHODCALLTYPE GetPath(LPSTR file, int size, WIN32_FIND_DATAA* data,
                                      DWORD flags) override {
        (void)data;
        (void)flags;
        // snprintf cuts the text to the buffer and always ends it with a NUL: with size 5,
        // C:\a.exe comes back as C:\a. A size of zero is refused first, since there would be no
        // room even for the NUL.
        if (!file || size <= 0) return E_FAIL;
        snprintf(file, (size_t)size, "%s", record.target.c_str());
        // S_FALSE still counts as success for SUCCEEDED, so a caller must compare with S_OK to
        // tell an empty target from a real one.
        return record.target.empty() ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetArguments(LPSTR arguments, int size) override {
        if (!arguments || size <= 0) return E_FAIL;
        snprintf(arguments, (size_t)size, "%s", record.arguments.c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Load(LPCWSTR fileName, DWORD mode) override {
        (void)mode;
        std::lock_guard<std::recursive_mutex> guard(StateLock());
        std::string path = Narrow(fileName);
        LogCall("IPersistFile::Load", {path});
        // Searched from the back so that the latest record for a path wins over earlier ones.
        for (auto it = savedShortcuts.rbegin(); it != savedShortcuts.rend(); ++it) {
            if (it->path == path) {
                // Replaces the whole record, including anything the setters had put there. When no
                // path matches, the record stays as it was.
                record = *it;
                return S_OK;
            }
        }
        // 0x8007 marks a Win32 error wrapped as an HRESULT, and the low part 2 is
        // ERROR_FILE_NOT_FOUND.
        return (HRESULT)0x80070002L; /* the file is not there */
    }
    HRESULT STDMETHODCALLTYPE SetPath(LPCSTR file) override {
        // The setters change only this object's record, and a null clears the field. Nothing
        // reaches savedShortcuts before Save.
        record.target = file ? file : "";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCSTR folder) override {
        record.workingFolder = folder ? folder : "";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetArguments(LPCSTR arguments) override {
        record.arguments = arguments ? arguments : "";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetDescription(LPCSTR text) override {
        record.description = text ? text : "";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Save(LPCWSTR fileName, BOOL remember) override {
        (void)remember;
        std::lock_guard<std::recursive_mutex> guard(StateLock());
        LogCall("IPersistFile::Save", {Narrow(fileName)});
        // Tested after the call is logged and before anything is stored, so a failed save appears
        // in the log but leaves no shortcut or file. Clearing the failure here lets a retry
        // succeed.
        if (nextSaveFailure != S_OK) {
            HRESULT failure = nextSaveFailure;
            nextSaveFailure = S_OK;
            return failure;
        }
        record.path = Narrow(fileName);
        // Stores a copy, so later setter calls on this object don't alter what was saved. A second
        // save to the same path adds a second entry.
        savedShortcuts.push_back(record);
        AddFile(record.path);
        return S_OK;
    }

  private:
    int references = 1;
    ShortcutRecord record;
};

/* The accessibility service: annotations of a window's client object. */
class AccPropServices : public IAccPropServices {
  public:
    AccPropServices() {
        liveObjects++;
    }
    virtual ~AccPropServices() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_FAIL;
        if (!SameGuid(iid, AccPropServicesInterface)) {
            *object = nullptr;
            return (HRESULT)0x80004002L; /* E_NOINTERFACE */
        }
        *object = static_cast<IAccPropServices*>(this);
        references++;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef(void) override {
        return (ULONG)++references;
    }
    ULONG STDMETHODCALLTYPE Release(void) override {
        int left = --references;
        if (left == 0) {
            liveObjects--;
            delete this;
        }
        return (ULONG)left;
    }
    HRESULT STDMETHODCALLTYPE SetHwndProp(HWND window, DWORD idObject, DWORD idChild,
                                          MSAAPROPID idProp, VARIANT value) override {
        std::lock_guard<std::recursive_mutex> guard(StateLock());
        LogCall("IAccPropServices::SetHwndProp", {std::to_string(idObject)});
        // Takes only a role, given as a VT_I4 number, for the window itself and not for a child.
        // idObject is logged but not checked.
        if (!SameGuid(idProp, RoleProperty) || value.vt != VT_I4 || idChild != CHILDID_SELF)
            return E_FAIL;
        // The index operator creates a missing entry with role 0 and an empty name, so role and
        // name can be set in either order.
        annotations[window].first = value.lVal;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetHwndPropStr(HWND window, DWORD idObject, DWORD idChild,
                                             MSAAPROPID idProp, LPCWSTR text) override {
        std::lock_guard<std::recursive_mutex> guard(StateLock());
        LogCall("IAccPropServices::SetHwndPropStr", {std::to_string(idObject)});
        if (!SameGuid(idProp, NameProperty) || !text || idChild != CHILDID_SELF) return E_FAIL;
        annotations[window].second = Narrow(text);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ClearHwndProps(HWND window, DWORD idObject, DWORD idChild,
                                             const MSAAPROPID* props, int count) override {
        (void)idObject;
        (void)idChild;
        (void)props;
        (void)count;
        std::lock_guard<std::recursive_mutex> guard(StateLock());
        // Drops role and name together, whichever properties the caller listed. A window without
        // annotations is no error.
        annotations.erase(window);
        return S_OK;
    }

  private:
    int references = 1;
};

} // namespace

// Gives 0 both for a window without annotations and for one that has only been given a name.
long AccessibleRoleOf(HWND window) {
    std::lock_guard<std::recursive_mutex> guard(StateLock());
    auto found = annotations.find(window);
    return found == annotations.end() ? 0 : found->second.first;
}

std::string AccessibleNameOf(HWND window) {
    std::lock_guard<std::recursive_mutex> guard(StateLock());
    auto found = annotations.find(window);
    return found == annotations.end() ? std::string() : found->second.second;
}

// An empty path, or one of MAX_PATH characters or more, makes SHGetFolderPathA fail for that
// folder, which lets a test provoke the failure.
void SetShellFolder(int csidl, const std::string& path) {
    std::lock_guard<std::recursive_mutex> guard(StateLock());
    shellFolders[csidl] = path;
}

// Puts a shortcut in place as if saved earlier, so Load can find it, without a log entry and
// without using up a failure set by FailShortcutSave.
void PutShortcut(const ShortcutRecord& shortcut) {
    std::lock_guard<std::recursive_mutex> guard(StateLock());
    savedShortcuts.push_back(shortcut);
    AddFile(shortcut.path);
}

// Returns the live list, not a copy: a later Save, PutShortcut or ResetShell changes it and may
// invalidate references to its elements.
const std::vector<ShortcutRecord>& SavedShortcuts() {
    return savedShortcuts;
}

int LiveComObjects() {
    return liveObjects;
}

int OpenComApartments() {
    return apartments;
}

void FailShortcutSave(HRESULT result) {
    std::lock_guard<std::recursive_mutex> guard(StateLock());
    nextSaveFailure = result;
}

namespace internal {
void ResetShell() {
    shellFolders = {{CSIDL_STARTUP, UserStartup},
                    {CSIDL_COMMON_STARTUP, CommonStartup},
                    {CSIDL_PROGRAM_FILES, "C:\\Program Files"},
                    {CSIDL_PROGRAM_FILESX86, "C:\\Program Files (x86)"}};
    savedShortcuts.clear();
    annotations.clear();
    liveObjects = 0;
    apartments = 0;
    nextSaveFailure = S_OK;
}
} // namespace internal

} // namespace win32double

using namespace win32double;

extern "C" {

HRESULT WINAPI SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path) {
    std::lock_guard<std::recursive_mutex> guard(StateLock());
    LogCall("SHGetFolderPathA", {owner ? "owner" : "(null)", std::to_string(folder),
                                 token ? "token" : "(null)", std::to_string(flags)});
    auto found = shellFolders.find(folder);
    // The caller's buffer is taken to hold MAX_PATH (260) characters, so 259 plus the NUL is the
    // longest path that fits.
    if (!path || found == shellFolders.end() || found->second.empty() ||
        found->second.size() >= MAX_PATH)
        return E_FAIL;
    memcpy(path, found->second.c_str(), found->second.size() + 1);
    return S_OK;
}

BOOL WINAPI DeleteFileA(LPCSTR fileName) {
    std::lock_guard<std::recursive_mutex> guard(StateLock());
    LogCall("DeleteFileA", {fileName ? fileName : "(null)"});
    if (!fileName || !internal::RemoveFile(fileName)) {
        SetError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

HRESULT WINAPI CoInitializeEx(void* reserved, DWORD flags) {
    std::lock_guard<std::recursive_mutex> guard(StateLock());
    LogCall("CoInitializeEx", {reserved ? "reserved" : "(null)", std::to_string(flags)});
    if (reserved) return E_FAIL;
    // The old count decides: the first call sees 0 and returns S_OK, a nested one sees 1 and
    // returns S_FALSE. Both raise the count, so both need a CoUninitialize. The refusal above
    // leaves it alone.
    return apartments++ == 0 ? S_OK : S_FALSE;
}

void WINAPI CoUninitialize(void) {
    std::lock_guard<std::recursive_mutex> guard(StateLock());
    LogCall("CoUninitialize", {});
    // Stops the count from going below zero, which would let later calls pass the zero tests, and
    // reports the unmatched call.
    if (apartments == 0) {
        Refuse("CoUninitialize", Rule::ComNotInitialized);
        return;
    }
    apartments--;
}

HRESULT WINAPI CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid,
                                void** object) {
    std::lock_guard<std::recursive_mutex> guard(StateLock());
    LogCall("CoCreateInstance", {outer ? "outer" : "(null)", std::to_string(context)});
    if (!object) return E_FAIL;
    *object = nullptr;
    if (apartments == 0) {
        Refuse("CoCreateInstance", Rule::ComNotInitialized);
        return (HRESULT)0x800401F0L; /* CO_E_NOTINITIALIZED */
    }
    if (SameGuid(clsid, AccPropServicesClass) && !outer) {
        AccPropServices* services = new AccPropServices();
        HRESULT result = services->QueryInterface(iid, object);
        // Drops the creator's own reference. The count goes from 1 to 2 in QueryInterface and back
        // to 1 here, which leaves the caller as sole owner. If the interface is refused, it goes
        // from 1 to 0 and the object deletes itself.
        services->Release();
        return result;
    }
    // REGDB_E_CLASSNOTREG, returned for an unknown class and also when an outer object asks for
    // aggregation.
    if (!SameGuid(clsid, CLSID_ShellLink) || outer) return (HRESULT)0x80040154L;
    ShellLink* link = new ShellLink();
    HRESULT result = link->QueryInterface(iid, object);
    link->Release();
    return result;
}

} /* extern "C" */
