// SPDX-FileCopyrightText: 2024-2026 Rennzeit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "upload/CurlTransfer.h"

#include "platform/FileAccess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace upload {

namespace {

struct Body {
    const QByteArray* bytes = nullptr;
    qsizetype at = 0;
};

size_t ReadBody(char* buffer, size_t size, size_t count, void* user)
{
    auto* body = static_cast<Body*>(user);
    const qsizetype n = std::min<qsizetype>(body->bytes->size() - body->at, qsizetype(size * count));
    std::memcpy(buffer, body->bytes->constData() + body->at, size_t(n));
    body->at += n;
    return size_t(n);
}

// An HTTP login that is negotiated (digest) sends the body twice.
int SeekBody(void* user, curl_off_t offset, int origin)
{
    auto* body = static_cast<Body*>(user);
    if (origin != SEEK_SET || offset < 0 || offset > body->bytes->size())
        return CURL_SEEKFUNC_CANTSEEK;
    body->at = qsizetype(offset);
    return CURL_SEEKFUNC_OK;
}

size_t DiscardAnswer(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// SFTP commands take a path in double quotes with \ and " escaped.
QByteArray SshQuoted(const QString& path)
{
    QByteArray out = "\"";
    for (const char c : path.toUtf8()) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

class StringList {
public:
    StringList() = default;
    ~StringList() { curl_slist_free_all(m_list); }
    StringList(const StringList&) = delete;
    StringList& operator=(const StringList&) = delete;
    void Add(const QByteArray& line) { m_list = curl_slist_append(m_list, line.constData()); }
    curl_slist* get() const { return m_list; }

private:
    curl_slist* m_list = nullptr;
};

struct Easy {
    CURL* handle = curl_easy_init();
    ~Easy() { curl_easy_cleanup(handle); }
};

constexpr char kTestName[] = ".rennzeit-test";

TransferResult Fail(Failure failure, const QString& reason)
{
    TransferResult result;
    result.failure = failure;
    result.reason = reason;
    return result;
}

} // namespace

struct Transfer::Private {
    Target target;
    Login login;
    Limits limits;
    CURLM* multi = nullptr;
    std::atomic<bool> cancelled { false };
    HostKey refusedKey;
    QString hostKeyWriteError;
    char error[CURL_ERROR_SIZE] = {};

    static int OnHostKey(CURL*, const curl_khkey*, const curl_khkey* found, enum curl_khmatch match, void* user);
    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    QString KnownHosts() const { return login.knownHostsFile.isEmpty() ? KnownHostsFile() : login.knownHostsFile; }
    TransferResult Prepare(CURL* easy, QString* keyFile);
    CURLcode Perform(CURL* easy);
    TransferResult SendOne(CURL* easy, const FileToSend& file, bool removeAfter);
    TransferResult Failed(CURL* easy, CURLcode code, const QString& fileName);
    TransferResult HttpFailed(long status, const QString& fileName) const;
    TransferResult Run(const std::vector<FileToSend>& files, bool removeAfter);
};

int Transfer::Private::OnHostKey(CURL*, const curl_khkey*, const curl_khkey* found, enum curl_khmatch match, void* user)
{
    auto* d = static_cast<Private*>(user);
    if (match == CURLKHMATCH_OK)
        return CURLKHSTAT_FINE;
    HostKey key;
    key.blob = found->len ? QByteArray(found->key, qsizetype(found->len)) : QByteArray::fromBase64(found->key);
    key.changed = match == CURLKHMATCH_MISMATCH;
    // Only the very key whose fingerprint the user saw is taken, so a key
    // that changes between the question and the answer is refused again.
    if (!d->login.acceptedFingerprint.isEmpty() && key.Fingerprint() == d->login.acceptedFingerprint) {
        QString reason;
        if (AddHostKey(d->KnownHosts(), d->target.host, d->target.port, key, &reason))
            return CURLKHSTAT_FINE;
        d->hostKeyWriteError = reason;
    }
    d->refusedKey = key;
    return CURLKHSTAT_REJECT;
}

int Transfer::Private::OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<Private*>(user)->cancelled.load() ? 1 : 0;
}

TransferResult Transfer::Private::Prepare(CURL* easy, QString* keyFile)
{
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(limits.connect.count()));
    const long stallSeconds = std::max(1L, long((limits.stall.count() + 999) / 1000));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, stallSeconds);
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, DiscardAnswer);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR));
    if (!target.user.isEmpty())
        curl_easy_setopt(easy, CURLOPT_USERNAME, target.user.toUtf8().constData());

    if (target.IsSsh()) {
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "sftp");
        *keyFile = login.keyFile.isEmpty() ? DefaultKeyFile() : login.keyFile;
        if (keyFile->isEmpty()) {
            return Fail(Failure::Local,
                QStringLiteral("Kein SSH-Schlüssel gefunden (~/.ssh/id_ed25519, id_ecdsa oder id_rsa); in den "
                               "Einstellungen eine Schlüsseldatei angeben."));
        }
        QString unreadable;
        if (!platform::ReadWholeFile(*keyFile, nullptr, &unreadable))
            return Fail(Failure::Local, QStringLiteral("Schlüsseldatei %1: %2").arg(*keyFile, unreadable));
        curl_easy_setopt(easy, CURLOPT_SSH_AUTH_TYPES, long(CURLSSH_AUTH_PUBLICKEY));
        curl_easy_setopt(easy, CURLOPT_SSH_PRIVATE_KEYFILE, QFile::encodeName(*keyFile).constData());
        // Without the .pub file beside it, an empty name lets the SSH library
        // take the public half from the private key.
        const QString publicKey = *keyFile + QStringLiteral(".pub");
        curl_easy_setopt(easy, CURLOPT_SSH_PUBLIC_KEYFILE,
            QFileInfo::exists(publicKey) ? QFile::encodeName(publicKey).constData() : "");
        if (!login.password.isEmpty())
            curl_easy_setopt(easy, CURLOPT_KEYPASSWD, login.password.toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_SSH_KNOWNHOSTS, QFile::encodeName(KnownHosts()).constData());
        curl_easy_setopt(easy, CURLOPT_SSH_KEYFUNCTION, OnHostKey);
        curl_easy_setopt(easy, CURLOPT_SSH_KEYDATA, this);
    } else if (target.IsFtp()) {
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, target.scheme == Scheme::Ftps ? "ftps" : "ftp");
        curl_easy_setopt(easy, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        curl_easy_setopt(easy, CURLOPT_PASSWORD, login.password.toUtf8().constData());
    } else {
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, target.scheme == Scheme::Https ? "https" : "http");
        if (!target.user.isEmpty()) {
            curl_easy_setopt(easy, CURLOPT_PASSWORD, login.password.toUtf8().constData());
            curl_easy_setopt(easy, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST));
        }
    }
    return {};
}

CURLcode Transfer::Private::Perform(CURL* easy)
{
    error[0] = 0;
    if (cancelled.load())
        return CURLE_ABORTED_BY_CALLBACK;
    curl_multi_add_handle(multi, easy);
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_OUT_OF_MEMORY;
            break;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                    result = message->data.result;
            }
            break;
        }
        if (cancelled.load())
            break;
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    curl_multi_remove_handle(multi, easy);
    return result;
}

TransferResult Transfer::Private::HttpFailed(long status, const QString& fileName) const
{
    const QString where = target.HostAndPort();
    const QString code = QString::number(status);
    switch (status) {
    case 401:
        return Fail(Failure::Login, QStringLiteral("Anmeldung bei %1 abgelehnt (HTTP 401).").arg(where));
    case 403:
        return Fail(
            Failure::Server, QStringLiteral("%1 verweigert das Schreiben in %2 (HTTP 403).").arg(where, target.folder));
    case 404:
    case 409:
        return Fail(Failure::Server,
            QStringLiteral("Ordner %2 auf %1 nicht gefunden (HTTP %3).").arg(where, target.folder, code));
    case 405:
    case 501:
        return Fail(Failure::Server,
            QStringLiteral("%1 nimmt in %2 keine Dateien an (HTTP %3; ist WebDAV eingeschaltet?).")
                .arg(where, target.folder, code));
    case 413:
        return Fail(Failure::Server, QStringLiteral("%1 ist %2 zu groß (HTTP 413).").arg(fileName, where));
    case 507:
        return Fail(Failure::Server, QStringLiteral("Der Speicher auf %1 ist voll (HTTP 507).").arg(where));
    default:
        return Fail(Failure::Server, QStringLiteral("%1 antwortet bei %2 mit HTTP %3.").arg(where, fileName, code));
    }
}

TransferResult Transfer::Private::Failed(CURL* easy, CURLcode code, const QString& fileName)
{
    const QString where = target.HostAndPort();
    long osError = 0;
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError);
    curl_off_t connectedAfter = 0;
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectedAfter);
    const QString detail = QString::fromUtf8(error[0] ? error : curl_easy_strerror(code)).trimmed();
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return Fail(Failure::Unreachable,
            QStringLiteral("Server %1 nicht gefunden (Name unbekannt oder keine Internetverbindung).")
                .arg(target.host));
    case CURLE_COULDNT_CONNECT:
        switch (osError) {
        case ECONNREFUSED:
            return Fail(Failure::Unreachable, QStringLiteral("%1 lehnt die Verbindung ab.").arg(where));
        case ENETUNREACH:
            return Fail(Failure::Unreachable, QStringLiteral("Kein Netz: %1 nicht erreichbar.").arg(where));
        case EHOSTUNREACH:
            return Fail(Failure::Unreachable, QStringLiteral("%1 nicht erreichbar.").arg(where));
        default:
            return Fail(Failure::Unreachable, QStringLiteral("Keine Verbindung zu %1.").arg(where));
        }
    case CURLE_OPERATION_TIMEDOUT:
        if (connectedAfter == 0)
            return Fail(Failure::Unreachable, QStringLiteral("%1 antwortet nicht (keine Verbindung).").arg(where));
        return Fail(Failure::TimedOut, QStringLiteral("%1 antwortet nicht mehr (Zeitüberschreitung).").arg(where));
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
        return Fail(Failure::Login,
            target.IsSsh()
                ? QStringLiteral("Anmeldung bei %1 abgelehnt: der Server nimmt den Schlüssel nicht an (oder die "
                                 "Passphrase ist falsch).")
                      .arg(where)
                : QStringLiteral("Anmeldung bei %1 abgelehnt (Benutzer oder Passwort falsch).").arg(where));
    case CURLE_PEER_FAILED_VERIFICATION:
        if (!hostKeyWriteError.isEmpty()) {
            return Fail(Failure::Local,
                QStringLiteral("Schlüssel des Servers nicht gespeichert (%1): %2")
                    .arg(KnownHosts(), hostKeyWriteError));
        }
        if (refusedKey.IsValid()) {
            TransferResult result;
            result.hostKey = refusedKey;
            const QString key = refusedKey.Type() + QLatin1Char(' ') + refusedKey.Fingerprint();
            if (refusedKey.changed) {
                result.failure = Failure::HostKeyChanged;
                result.reason = QStringLiteral("Der Schlüssel von %1 hat sich geändert (jetzt %2)! Nur bestätigen, "
                                               "wenn der Anbieter ihn gewechselt hat.")
                                    .arg(where, key);
            } else {
                result.failure = Failure::HostKeyUnknown;
                result.reason = QStringLiteral("Unbekannter Server %1 (%2); bitte den Fingerabdruck mit dem des "
                                               "Anbieters vergleichen und bestätigen.")
                                    .arg(where, key);
            }
            return result;
        }
        return Fail(Failure::Other,
            QStringLiteral("Das Zertifikat von %1 ist ungültig oder nicht vertrauenswürdig (%2).").arg(where, detail));
    case CURLE_SSL_CONNECT_ERROR:
        return Fail(Failure::Other, QStringLiteral("TLS-Verbindung zu %1 gescheitert (%2).").arg(where, detail));
    case CURLE_USE_SSL_FAILED:
        return Fail(Failure::Other,
            QStringLiteral("%1 bietet kein TLS an; unverschlüsselt wird nicht hochgeladen.").arg(where));
    case CURLE_REMOTE_ACCESS_DENIED:
        return Fail(Failure::Server, QStringLiteral("%1 verweigert den Zugriff auf %2.").arg(where, target.folder));
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return Fail(Failure::Server, QStringLiteral("Ordner %2 auf %1 nicht gefunden.").arg(where, target.folder));
    case CURLE_REMOTE_DISK_FULL:
        return Fail(Failure::Server, QStringLiteral("Der Speicher auf %1 ist voll.").arg(where));
    case CURLE_UPLOAD_FAILED:
        return Fail(Failure::Server, QStringLiteral("%1 hat %2 nicht angenommen (%3).").arg(where, fileName, detail));
    case CURLE_QUOTE_ERROR:
        return Fail(Failure::Server, QStringLiteral("%1 hat das Umbenennen von %2 abgelehnt.").arg(where, fileName));
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return Fail(Failure::Other, QStringLiteral("Verbindung zu %1 abgebrochen.").arg(where));
    case CURLE_ABORTED_BY_CALLBACK:
        return Fail(Failure::Cancelled, QStringLiteral("Abgebrochen."));
    case CURLE_UNSUPPORTED_PROTOCOL:
        return Fail(
            Failure::Local, QStringLiteral("Die libcurl dieses Rechners kann diese Adresse nicht (%1).").arg(detail));
    case CURLE_SSH:
        return Fail(Failure::Other, QStringLiteral("SSH-Fehler bei %1: %2").arg(where, detail));
    default:
        return Fail(Failure::Other, QStringLiteral("Hochladen zu %1 gescheitert: %2").arg(where, detail));
    }
}

TransferResult Transfer::Private::SendOne(CURL* easy, const FileToSend& file, bool removeAfter)
{
    const QString temporary = TemporaryName(file.name);
    Body body { &file.bytes, 0 };
    curl_easy_setopt(easy, CURLOPT_URL, target.FileUrl(temporary).constData());
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, ReadBody);
    curl_easy_setopt(easy, CURLOPT_READDATA, &body);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, SeekBody);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, &body);
    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.bytes.size()));

    StringList after;
    StringList headers;
    if (target.IsSsh()) {
        // SFTP as OpenSSH speaks it renames only onto a free name: the old
        // file is removed just before the new one takes its place. A reader
        // in that moment finds no file, never part of one.
        const QByteArray final = SshQuoted(target.SshPath(file.name));
        after.Add("*rm " + final);
        after.Add("rename " + SshQuoted(target.SshPath(temporary)) + ' ' + final);
        if (removeAfter)
            after.Add("rm " + final);
    } else if (target.IsFtp()) {
        after.Add("RNFR " + temporary.toUtf8());
        after.Add("RNTO " + file.name.toUtf8());
        if (removeAfter)
            after.Add("DELE " + file.name.toUtf8());
    } else {
        // A large body would otherwise wait a second for "100 Continue".
        headers.Add("Expect:");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    }
    curl_easy_setopt(easy, CURLOPT_POSTQUOTE, after.get());
    CURLcode code = Perform(easy);
    curl_easy_setopt(easy, CURLOPT_POSTQUOTE, nullptr);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    if (code != CURLE_OK)
        return Failed(easy, code, file.name);
    if (!target.IsWebDav())
        return {};

    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299)
        return HttpFailed(status, file.name);

    // WebDAV renames with MOVE, replacing the old file in one step.
    StringList moveHeaders;
    moveHeaders.Add("Destination: " + target.FileUrl(file.name));
    moveHeaders.Add("Overwrite: T");
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "MOVE");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, moveHeaders.get());
    code = Perform(easy);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (code == CURLE_OK && status >= 200 && status <= 299 && removeAfter) {
        curl_easy_setopt(easy, CURLOPT_URL, target.FileUrl(file.name).constData());
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
        code = Perform(easy);
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    }
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    if (code != CURLE_OK)
        return Failed(easy, code, file.name);
    if (status < 200 || status > 299)
        return HttpFailed(status, file.name);
    return {};
}

TransferResult Transfer::Private::Run(const std::vector<FileToSend>& files, bool removeAfter)
{
    refusedKey = {};
    hostKeyWriteError.clear();
    Easy easy;
    if (!easy.handle)
        return Fail(Failure::Local, QStringLiteral("libcurl ließ sich nicht starten."));
    QString keyFile;
    TransferResult prepared = Prepare(easy.handle, &keyFile);
    if (!prepared.Ok())
        return prepared;
    TransferResult result;
    for (const FileToSend& file : files) {
        TransferResult one = SendOne(easy.handle, file, removeAfter);
        if (!one.Ok()) {
            one.filesSent = result.filesSent;
            return one;
        }
        ++result.filesSent;
    }
    return result;
}

Transfer::Transfer(Target target, Login login, Limits limits)
    : d(std::make_unique<Private>())
{
    PrepareTransfers();
    d->target = std::move(target);
    d->login = std::move(login);
    d->limits = limits;
    d->multi = curl_multi_init();
}

Transfer::~Transfer()
{
    curl_multi_cleanup(d->multi);
}

TransferResult Transfer::Send(const std::vector<FileToSend>& files)
{
    return d->Run(files, false);
}

TransferResult Transfer::Try()
{
    QElapsedTimer clock;
    clock.start();
    const std::vector<FileToSend> test { { QString::fromLatin1(kTestName),
        QByteArrayLiteral("Rennzeit: Test der Verbindung; diese Datei wird gleich wieder gelöscht.\n") } };
    TransferResult result = d->Run(test, true);
    if (result.Ok()) {
        result.filesSent = 0;
        result.reason
            = QStringLiteral("Verbindung zu %1 steht: angemeldet als %2, Testdatei in %3 geschrieben, "
                             "umbenannt und gelöscht (%4 s).")
                  .arg(d->target.HostAndPort(), d->target.user.isEmpty() ? QStringLiteral("Gast") : d->target.user,
                      d->target.folder,
                      QString::number(clock.elapsed() / 1000.0, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')));
    }
    return result;
}

bool Transfer::PortAnswers()
{
    Easy easy;
    if (!easy.handle)
        return false;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(d->target.host);
    url.setPort(d->target.port);
    url.setPath(QStringLiteral("/"));
    curl_easy_setopt(easy.handle, CURLOPT_URL, url.toEncoded().constData());
    curl_easy_setopt(easy.handle, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(easy.handle, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy.handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy.handle, CURLOPT_CONNECTTIMEOUT_MS, long(std::min<qint64>(d->limits.connect.count(), 5000)));
    return d->Perform(easy.handle) == CURLE_OK;
}

void Transfer::Cancel()
{
    d->cancelled.store(true);
    curl_multi_wakeup(d->multi);
}

void PrepareTransfers()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString DefaultKeyFile()
{
    const QString folder = QDir::homePath() + QStringLiteral("/.ssh/");
    for (const char* name : { "id_ed25519", "id_ecdsa", "id_rsa" }) {
        if (QFileInfo::exists(folder + QLatin1String(name)))
            return folder + QLatin1String(name);
    }
    return {};
}

bool KeyNeedsPassphrase(const QString& keyFile)
{
    QFile file(keyFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.read(64 * 1024);
    if (text.contains("ENCRYPTED"))
        return true;
    const QByteArray begin = "-----BEGIN OPENSSH PRIVATE KEY-----";
    const qsizetype start = text.indexOf(begin);
    if (start < 0)
        return false;
    const qsizetype end = text.indexOf("-----END", start + begin.size());
    const QByteArray blob = QByteArray::fromBase64(
        text.mid(start + begin.size(), end - start - begin.size()).simplified().replace(" ", ""));
    // "openssh-key-v1\0", then the cipher's name as an SSH string: "none"
    // for a key without a passphrase.
    const QByteArray magic("openssh-key-v1\0", 15);
    if (!blob.startsWith(magic) || blob.size() < magic.size() + 4)
        return false;
    const auto* b = reinterpret_cast<const unsigned char*>(blob.constData() + magic.size());
    const quint32 length = (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
    return blob.mid(magic.size() + 4, qsizetype(length)) != "none";
}

bool NeedsPassword(const Target& target, const QString& keyFile)
{
    if (target.IsSsh())
        return KeyNeedsPassphrase(keyFile.isEmpty() ? DefaultKeyFile() : keyFile);
    return !target.user.isEmpty();
}

} // namespace upload
