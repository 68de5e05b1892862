// The credential calls over the Secret Service (libsecret). Every call is bounded in time: the bus and
// the service are checked quickly first, and the store itself is cancelled if it does not answer.
// Secret bytes are never printed and are wiped from our own buffers once used.
// The library (and GIO, GObject and the rest it drags in) is loaded on the first secret call only: most
// sessions never touch a secret, and the loaded pages would be paid for by every one of them. The
// headers are still used for the types and the signatures.
// Our header first: GLib only defines TRUE and FALSE when they are not defined yet.
#include "platform/secrets.h"

#include <libsecret/secret.h>

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kBusCheckTimeoutMs = 2000;
constexpr int kOperationTimeoutMs = 12000;
constexpr int kCancelGraceMs = 2000;
constexpr size_t kMaxBlob = 2560;
constexpr size_t kMaxTarget = 32767;

DWORD g_lastError = ERROR_SUCCESS;

// The library calls we make, resolved from one handle (GIO and GLib come in as its dependencies).
#define KAVOT_SECRET_CALLS(X)                                                                        \
    X(g_cancellable_new) X(g_cancellable_cancel) X(g_object_unref) X(g_clear_error)                 \
    X(g_dbus_connection_new_for_address_sync) X(g_dbus_connection_call_sync)                        \
    X(g_dbus_connection_close_sync) X(g_variant_new) X(g_variant_get) X(g_variant_unref)            \
    X(g_variant_iter_loop) X(g_variant_iter_free) X(g_hash_table_new_full) X(g_hash_table_insert)   \
    X(g_hash_table_unref) X(g_str_hash) X(g_str_equal) X(g_free) X(g_strdup) X(secret_value_new)    \
    X(secret_value_get) X(secret_value_unref) X(secret_password_storev_binary_sync)                 \
    X(secret_password_lookupv_binary_sync) X(secret_password_clearv_sync)

struct SecretApi {
#define KAVOT_SECRET_FIELD(name) decltype(&::name) name = nullptr;
    KAVOT_SECRET_CALLS(KAVOT_SECRET_FIELD)
#undef KAVOT_SECRET_FIELD
};

// Loads the library once; null when it is missing or lacks a call (then there is no secret service).
const SecretApi* Api() {
    static const SecretApi* api = []() -> const SecretApi* {
        void* lib = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return nullptr;
        static SecretApi table;
        bool complete = true;
#define KAVOT_SECRET_LOAD(name)                                                   \
        table.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name)); \
        complete = complete && table.name;
        KAVOT_SECRET_CALLS(KAVOT_SECRET_LOAD)
#undef KAVOT_SECRET_LOAD
        // The library stays loaded: GObject types cannot be unloaded once registered.
        return complete ? &table : nullptr;
    }();
    return api;
}

// A variant type from its text, as the checked macro would give it (the text is a constant we wrote).
const GVariantType* VariantType(const char* text) {
    return reinterpret_cast<const GVariantType*>(text);
}

const SecretSchema* Schema() {
    static const SecretSchema schema = {
        "org.kavot.Password",
        SECRET_SCHEMA_NONE,
        {{"target", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// Overwrites memory the compiler may not optimise away.
void Wipe(void* p, size_t n) {
    volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
    while (n--) *v++ = 0;
}

enum class Outcome { Ok, NotFound, NoService };
enum class Op { Write, Read, Delete };

// One call's inputs and results, shared with its worker (which may outlive a timed-out caller).
struct Job {
    Op op = Op::Read;
    std::string target;
    std::vector<unsigned char> blob;  // in for Write, out for Read
    Outcome outcome = Outcome::NoService;
    bool done = false;
    std::mutex m;
    std::condition_variable cv;
    const SecretApi* api = nullptr;  // set, with cancel, once the library is loaded
    GCancellable* cancel = nullptr;
    ~Job() {
        Wipe(blob.data(), blob.size());
        if (cancel) api->g_object_unref(cancel);
    }
};

// Whether the session bus is configured at all (no bus: fail at once, never wait).
bool BusConfigured() {
    const char* addr = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return addr && *addr && std::strncmp(addr, "disabled:", 9) != 0;
}

// Whether the bus answers and the secret service is running or can be started, within short timeouts.
bool ServicePresent(const SecretApi& a, GCancellable* cancel) {
    GError* err = nullptr;
    GDBusConnection* c = a.g_dbus_connection_new_for_address_sync(
        std::getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancel, &err);
    if (!c) {
        a.g_clear_error(&err);
        return false;
    }
    bool present = false;
    GVariant* r = a.g_dbus_connection_call_sync(
        c, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        a.g_variant_new("(s)", "org.freedesktop.secrets"), VariantType("(b)"),
        G_DBUS_CALL_FLAGS_NONE, kBusCheckTimeoutMs, cancel, &err);
    if (r) {
        gboolean owned = FALSE;
        a.g_variant_get(r, "(b)", &owned);
        present = owned;
        a.g_variant_unref(r);
    }
    a.g_clear_error(&err);
    if (!present) {
        r = a.g_dbus_connection_call_sync(
            c, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "ListActivatableNames", nullptr, VariantType("(as)"), G_DBUS_CALL_FLAGS_NONE,
            kBusCheckTimeoutMs, cancel, &err);
        if (r) {
            GVariantIter* it = nullptr;
            const char* name = nullptr;
            a.g_variant_get(r, "(as)", &it);
            while (a.g_variant_iter_loop(it, "&s", &name))
                if (std::strcmp(name, "org.freedesktop.secrets") == 0) present = true;
            a.g_variant_iter_free(it);
            a.g_variant_unref(r);
        }
        a.g_clear_error(&err);
    }
    a.g_dbus_connection_close_sync(c, nullptr, nullptr);
    a.g_object_unref(c);
    return present;
}

// The attribute table that names one credential.
GHashTable* Attributes(const SecretApi& a, const std::string& target) {
    GHashTable* t = a.g_hash_table_new_full(a.g_str_hash, a.g_str_equal, a.g_free, a.g_free);
    a.g_hash_table_insert(t, a.g_strdup("target"), a.g_strdup(target.c_str()));
    return t;
}

// Stores the job's blob in the default collection.
Outcome DoWrite(Job& job) {
    const SecretApi& a = *job.api;
    GError* err = nullptr;
    GHashTable* attrs = Attributes(a, job.target);
    std::string label = "KAVOT server password (" + job.target + ")";
    // SecretValue copies the bytes; our copy is wiped by the job.
    SecretValue* value = a.secret_value_new(reinterpret_cast<const gchar*>(job.blob.data()),
                                          static_cast<gssize>(job.blob.size()), "text/plain");
    gboolean ok = a.secret_password_storev_binary_sync(Schema(), attrs, SECRET_COLLECTION_DEFAULT,
                                                     label.c_str(), value, job.cancel, &err);
    a.secret_value_unref(value);
    a.g_hash_table_unref(attrs);
    a.g_clear_error(&err);
    return ok ? Outcome::Ok : Outcome::NoService;
}

// Looks the credential up and copies its bytes into the job.
Outcome DoRead(Job& job) {
    const SecretApi& a = *job.api;
    GError* err = nullptr;
    GHashTable* attrs = Attributes(a, job.target);
    SecretValue* value = a.secret_password_lookupv_binary_sync(Schema(), attrs, job.cancel, &err);
    a.g_hash_table_unref(attrs);
    if (!value) {
        Outcome o = err ? Outcome::NoService : Outcome::NotFound;
        a.g_clear_error(&err);
        return o;
    }
    gsize len = 0;
    const gchar* bytes = a.secret_value_get(value, &len);
    job.blob.assign(reinterpret_cast<const unsigned char*>(bytes),
                    reinterpret_cast<const unsigned char*>(bytes) + len);
    a.secret_value_unref(value);
    return Outcome::Ok;
}

// Removes the credential.
Outcome DoDelete(Job& job) {
    const SecretApi& a = *job.api;
    GError* err = nullptr;
    GHashTable* attrs = Attributes(a, job.target);
    gboolean removed = a.secret_password_clearv_sync(Schema(), attrs, job.cancel, &err);
    a.g_hash_table_unref(attrs);
    Outcome o = removed ? Outcome::Ok : (err ? Outcome::NoService : Outcome::NotFound);
    a.g_clear_error(&err);
    return o;
}

// The worker: checks the service, then does the one operation.
void RunJob(std::shared_ptr<Job> job) {
    Outcome o = Outcome::NoService;
    if (ServicePresent(*job->api, job->cancel)) {
        switch (job->op) {
        case Op::Write: o = DoWrite(*job); break;
        case Op::Read: o = DoRead(*job); break;
        case Op::Delete: o = DoDelete(*job); break;
        }
    }
    std::lock_guard<std::mutex> lock(job->m);
    job->outcome = o;
    job->done = true;
    job->cv.notify_all();
}

// Runs a job on a worker and waits a bounded time; a job that does not answer counts as no service.
Outcome Run(const std::shared_ptr<Job>& job) {
    if (!BusConfigured()) return Outcome::NoService;
    job->api = Api();
    if (!job->api) return Outcome::NoService;
    const SecretApi& a = *job->api;
    job->cancel = a.g_cancellable_new();
    std::thread(RunJob, job).detach();
    std::unique_lock<std::mutex> lock(job->m);
    if (!job->cv.wait_for(lock, std::chrono::milliseconds(kOperationTimeoutMs), [&] { return job->done; })) {
        a.g_cancellable_cancel(job->cancel);
        if (!job->cv.wait_for(lock, std::chrono::milliseconds(kCancelGraceMs), [&] { return job->done; }))
            return Outcome::NoService;
    }
    return job->outcome;
}

// Sets the last error from an outcome; TRUE for success.
BOOL Finish(Outcome o) {
    switch (o) {
    case Outcome::Ok: return TRUE;
    case Outcome::NotFound: g_lastError = ERROR_NOT_FOUND; return FALSE;
    case Outcome::NoService: g_lastError = ERROR_NO_SUCH_LOGON_SESSION; return FALSE;
    }
    return FALSE;
}

// Whether a target name is one we accept.
bool ValidTarget(LPCSTR target) {
    return target && *target && std::strlen(target) <= kMaxTarget;
}

// A credential block: a header we can check in CredFree, the record, then its texts and bytes.
struct alignas(16) BlockHeader {
    uint32_t magic;
    uint32_t size;
};
constexpr uint32_t kBlockMagic = 0x4B435244u;

}  // namespace

// Stores (or replaces) a generic credential.
BOOL CredWriteA(PCREDENTIALA Credential, DWORD Flags) {
    (void)Flags;
    if (!Credential || Credential->Type != CRED_TYPE_GENERIC || !ValidTarget(Credential->TargetName) ||
        Credential->CredentialBlobSize > kMaxBlob ||
        (Credential->CredentialBlobSize > 0 && !Credential->CredentialBlob)) {
        g_lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    auto job = std::make_shared<Job>();
    job->op = Op::Write;
    job->target = Credential->TargetName;
    job->blob.assign(Credential->CredentialBlob,
                     Credential->CredentialBlob + Credential->CredentialBlobSize);
    return Finish(Run(job));
}

// Reads a generic credential into one block that CredFree releases.
BOOL CredReadA(LPCSTR TargetName, DWORD Type, DWORD Flags, PCREDENTIALA* Credential) {
    (void)Flags;
    if (!Credential || Type != CRED_TYPE_GENERIC || !ValidTarget(TargetName)) {
        g_lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    *Credential = nullptr;
    auto job = std::make_shared<Job>();
    job->op = Op::Read;
    job->target = TargetName;
    Outcome o = Run(job);
    if (o != Outcome::Ok) return Finish(o);
    std::lock_guard<std::mutex> lock(job->m);
    size_t targetLen = job->target.size(), blobLen = job->blob.size();
    size_t size = sizeof(BlockHeader) + sizeof(CREDENTIALA) + targetLen + 1 + blobLen + 1 + 1;
    auto* raw = static_cast<unsigned char*>(std::calloc(1, size));
    if (!raw) return Finish(Outcome::NoService);
    auto* header = reinterpret_cast<BlockHeader*>(raw);
    header->magic = kBlockMagic;
    header->size = static_cast<uint32_t>(size);
    auto* cred = reinterpret_cast<CREDENTIALA*>(raw + sizeof(BlockHeader));
    char* text = reinterpret_cast<char*>(cred + 1);
    std::memcpy(text, job->target.c_str(), targetLen + 1);
    auto* blob = reinterpret_cast<LPBYTE>(text + targetLen + 1);
    if (blobLen) std::memcpy(blob, job->blob.data(), blobLen);  // followed by a NUL for text use
    cred->Type = CRED_TYPE_GENERIC;
    cred->TargetName = text;
    cred->CredentialBlobSize = static_cast<DWORD>(blobLen);
    cred->CredentialBlob = blob;
    cred->Persist = CRED_PERSIST_LOCAL_MACHINE;
    cred->UserName = reinterpret_cast<char*>(blob + blobLen + 1);
    *Credential = cred;
    return TRUE;
}

// Removes a generic credential.
BOOL CredDeleteA(LPCSTR TargetName, DWORD Type, DWORD Flags) {
    (void)Flags;
    if (Type != CRED_TYPE_GENERIC || !ValidTarget(TargetName)) {
        g_lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    auto job = std::make_shared<Job>();
    job->op = Op::Delete;
    job->target = TargetName;
    return Finish(Run(job));
}

// Wipes and frees a block from CredReadA; anything else (or a second free) is left alone.
void CredFree(PVOID Buffer) {
    if (!Buffer) return;
    auto* raw = static_cast<unsigned char*>(Buffer) - sizeof(BlockHeader);
    auto* header = reinterpret_cast<BlockHeader*>(raw);
    if (header->magic != kBlockMagic) return;
    Wipe(raw, header->size);
    std::free(raw);
}

DWORD GetLastError(void) { return g_lastError; }
