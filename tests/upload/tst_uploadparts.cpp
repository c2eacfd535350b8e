// SPDX-FileCopyrightText: 2024-2026 Rennzeit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Keyring.h"
#include "support/TestSupport.h"
#include "support/UploadServers.h"
#include "upload/CurlTransfer.h"
#include "upload/KnownHosts.h"
#include "upload/Outbox.h"
#include "upload/Passwords.h"
#include "upload/UploadTarget.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

namespace {

// Answers as a user would and counts the questions.
class AnsweringUser final : public upload::PasswordPrompt {
public:
    std::optional<QString> answer = QStringLiteral("geheim");
    int asked = 0;
    QString lastNote;
    std::optional<QString> AskPassword(const upload::Target&, const QString& note) override
    {
        ++asked;
        lastNote = note;
        return answer;
    }
};

// A keyring in memory, or none at all.
class MemoryKeyring final : public upload::SecretStore {
public:
    bool available = true;
    std::map<QString, QString> secrets;
    platform::KeyringAnswer Lookup(const QString& account) override
    {
        platform::KeyringAnswer a = Answer();
        if (available && secrets.count(account)) {
            a.found = true;
            a.secret = secrets[account];
        }
        return a;
    }
    platform::KeyringAnswer Store(const QString& account, const QString&, const QString& secret) override
    {
        platform::KeyringAnswer a = Answer();
        if (available) {
            secrets[account] = secret;
            a.found = true;
        }
        return a;
    }
    platform::KeyringAnswer Remove(const QString& account) override
    {
        secrets.erase(account);
        return Answer();
    }

private:
    platform::KeyringAnswer Answer() const
    {
        platform::KeyringAnswer a;
        a.available = available;
        if (!available)
            a.reason = QStringLiteral("Kein Schlüsselbund erreichbar (keine D-Bus-Sitzung).");
        return a;
    }
};

upload::Target Parsed(const QString& address)
{
    QString message;
    const std::optional<upload::Target> target = upload::ParseTarget(address, &message);
    if (!target)
        qWarning() << address << message;
    return target.value_or(upload::Target {});
}

QByteArray Blob(const QByteArray& type, const QByteArray& body)
{
    QByteArray blob;
    const quint32 n = quint32(type.size());
    blob += char(n >> 24);
    blob += char(n >> 16);
    blob += char(n >> 8);
    blob += char(n);
    return blob + type + body;
}

QString KeyGen(const QStringList& arguments)
{
    QString output;
    if (!RunTool(QStringLiteral("/usr/bin/ssh-keygen"), arguments, &output))
        qWarning() << "ssh-keygen" << arguments << output;
    return output;
}

} // namespace

class TestUploadParts : public QObject {
    Q_OBJECT
private slots:
    void parseTarget_takesEachKindOfAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("scheme");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QByteArray>("fileUrl");
        QTest::newRow("sftp, own port") << "sftp://verein@server.lan:2222/web/ergebnisse/" << int(upload::Scheme::Sftp)
                                        << "verein"
                                        << "server.lan" << 2222 << "/web/ergebnisse/"
                                        << QByteArray("sftp://server.lan:2222/web/ergebnisse/results.json");
        QTest::newRow("sftp, home, no slash")
            << "  SFTP://verein@server.lan/~/public_html" << int(upload::Scheme::Sftp) << "verein"
            << "server.lan" << 22 << "/~/public_html/" << QByteArray("sftp://server.lan:22/~/public_html/results.json");
        QTest::newRow("https, no user, no folder")
            << "https://dav.server.lan" << int(upload::Scheme::Https) << ""
            << "dav.server.lan" << 443 << "/" << QByteArray("https://dav.server.lan:443/results.json");
        QTest::newRow("https, umlauts and blank in folder")
            << "https://club@dav.server.lan/L%C3%A4ufe%202027/" << int(upload::Scheme::Https) << "club"
            << "dav.server.lan" << 443 << "/Läufe 2027/"
            << QByteArray("https://dav.server.lan:443/L%C3%A4ufe%202027/results.json");
        QTest::newRow("ftps implicit") << "ftps://club@ftp.server.lan/www/" << int(upload::Scheme::Ftps) << "club"
                                       << "ftp.server.lan" << 990 << "/www/"
                                       << QByteArray("ftps://ftp.server.lan:990/www/results.json");
        QTest::newRow("ftpes explicit") << "ftpes://club@ftp.server.lan/www/" << int(upload::Scheme::Ftpes) << "club"
                                        << "ftp.server.lan" << 21 << "/www/"
                                        << QByteArray("ftp://ftp.server.lan:21/www/results.json");
        QTest::newRow("http to this machine")
            << "http://127.0.0.1:8081/site/" << int(upload::Scheme::Http) << ""
            << "127.0.0.1" << 8081 << "/site/" << QByteArray("http://127.0.0.1:8081/site/results.json");
        QTest::newRow("IPv6") << "sftp://verein@[::1]:2200/x/" << int(upload::Scheme::Sftp) << "verein"
                              << "::1" << 2200 << "/x/" << QByteArray("sftp://[::1]:2200/x/results.json");
    }
    void parseTarget_takesEachKindOfAddress()
    {
        QFETCH(QString, address);
        QString message;
        const std::optional<upload::Target> target = upload::ParseTarget(address, &message);
        QVERIFY2(target, qPrintable(message));
        QFETCH(int, scheme);
        QFETCH(QString, user);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, folder);
        QFETCH(QByteArray, fileUrl);
        QCOMPARE(int(target->scheme), scheme);
        QCOMPARE(target->user, user);
        QCOMPARE(target->host, host);
        QCOMPARE(target->port, port);
        QCOMPARE(target->folder, folder);
        QCOMPARE(target->FileUrl("results.json"), fileUrl);
    }

    void parseTarget_refusesWithAGermanReason_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("says");
        QTest::newRow("empty") << "   "
                               << "Keine Adresse";
        QTest::newRow("no scheme") << "server.lan/ordner"
                                   << "keine gültige Adresse";
        QTest::newRow("plain ftp") << "ftp://club@server.lan/"
                                   << "sftp://, https:// oder ftps://";
        QTest::newRow("file") << "file:///tmp/x/"
                              << "sftp://, https:// oder ftps://";
        QTest::newRow("sftp without user") << "sftp://server.lan/x/"
                                           << "Benutzername";
        QTest::newRow("ftps without user") << "ftps://server.lan/x/"
                                           << "Benutzername";
        QTest::newRow("password") << "https://club:geheim@server.lan/x/"
                                  << "Passwort gehört nicht";
        QTest::newRow("http elsewhere") << "http://server.lan/x/"
                                        << "https://";
        QTest::newRow("query") << "https://server.lan/x/?a=1"
                               << "„?“";
        QTest::newRow("parent folder") << "sftp://club@server.lan/x/../etc/"
                                       << "„..“";
        QTest::newRow("blank") << "sftp://club@server.lan/mein ordner/"
                               << "Leer";
        QTest::newRow("control") << QString("sftp://club@server.lan/x\x01/") << "Steuerzeichen";
        QTest::newRow("no host") << "sftp:///x/"
                                 << "Server";
        QTest::newRow("port zero") << "sftp://club@server.lan:0/x/"
                                   << "Port 0";
    }
    void parseTarget_refusesWithAGermanReason()
    {
        QFETCH(QString, address);
        QFETCH(QString, says);
        QString message;
        QVERIFY(!upload::ParseTarget(address, &message));
        QVERIFY2(message.contains(says), qPrintable(message));
    }

    void target_normalFormAndPaths_roundTrip()
    {
        const upload::Target target = Parsed(QStringLiteral("SFTP://verein@server.lan:2222/web/ergebnisse"));
        QCOMPARE(target.Address(), QStringLiteral("sftp://verein@server.lan:2222/web/ergebnisse/"));
        QCOMPARE(Parsed(target.Address()), target);
        QCOMPARE(target.SshPath("results.json"), QStringLiteral("/web/ergebnisse/results.json"));
        QCOMPARE(Parsed("sftp://v@h/~/public_html/").SshPath("index.html"), QStringLiteral("public_html/index.html"));
        QCOMPARE(Parsed("https://h/").Address(), QStringLiteral("https://h/"));
        const upload::Target spaced = Parsed("https://club@h/L%C3%A4ufe%202027/");
        QCOMPARE(spaced.Address(), QStringLiteral("https://club@h/Läufe%202027/"));
        QCOMPARE(Parsed(spaced.Address()), spaced);
        QCOMPARE(Parsed("sftp://v@[::1]:2200/x/").HostAndPort(), QStringLiteral("[::1]:2200"));
    }

    void uploadNames_areVisiblePlainNames()
    {
        QVERIFY(upload::IsUploadName("results.json"));
        QVERIFY(upload::IsUploadName("Ergebnisse Lauf 2.html"));
        for (const char* bad : { "", ".htaccess", "../index.html", "a/b.html", "a\\b", "x\ny" })
            QVERIFY2(!upload::IsUploadName(QString::fromUtf8(bad)), bad);
        QCOMPARE(upload::TemporaryName("results.json"), QStringLiteral(".results.json.upload"));
        QVERIFY(!upload::IsUploadName(upload::TemporaryName("results.json")));
    }

    // The fingerprint is the one ssh shows, so the user can compare it with
    // what the web host publishes.
    void hostKey_fingerprintAndType_areAsSshShowsThem()
    {
        QString why;
        if (SshServer::Missing(&why))
            QSKIP(qPrintable(why));
        QTemporaryDir dir;
        KeyGen({ "-q", "-t", "ed25519", "-N", "", "-f", dir.filePath("k") });
        const QList<QByteArray> fields = ReadFileBytes(dir.filePath("k.pub")).split(' ');
        upload::HostKey key;
        key.blob = QByteArray::fromBase64(fields[1]);
        QCOMPARE(key.Type(), QStringLiteral("ssh-ed25519"));
        const QString shown = KeyGen({ "-l", "-f", dir.filePath("k.pub") }).section(' ', 1, 1);
        QCOMPARE(key.Fingerprint(), shown);

        upload::HostKey broken;
        broken.blob = QByteArray("\0\0\1\0abc", 7);
        QVERIFY(!broken.IsValid());
        QVERIFY(!upload::HostKey {}.IsValid());
    }

    // A changed key replaces the host's line of that type, whether the line
    // is plain, in a list of names or hashed as ssh-keygen -H leaves it;
    // the user's other lines stay as they were.
    void knownHosts_newKeyReplacesOnlyTheSameHostAndType()
    {
        QString why;
        if (SshServer::Missing(&why))
            QSKIP(qPrintable(why));
        const QByteArray oldKey = Blob("ssh-ed25519", QByteArray(32, 'a')).toBase64();
        const QByteArray rsaKey = Blob("ssh-rsa", QByteArray(40, 'r')).toBase64();
        const QByteArray otherKey = Blob("ssh-ed25519", QByteArray(32, 'o')).toBase64();
        QTemporaryDir dir;
        const QString file = dir.filePath("known_hosts");
        const QByteArray hashedSource = "[server.lan]:2222 ssh-ed25519 " + oldKey + "\n";
        QVERIFY(WriteFileBytes(file, hashedSource));
        KeyGen({ "-H", "-f", file });
        const QByteArray hashed = ReadFileBytes(file);
        QVERIFY(hashed.startsWith("|1|"));

        const QByteArray before = "# meine Server\n"
                                  "[server.lan]:2222 ssh-ed25519 "
            + oldKey + "\nother.lan,[server.lan]:2222 ssh-ed25519 " + oldKey + "\n[server.lan]:2222 ssh-rsa " + rsaKey
            + "\n@revoked [server.lan]:2222 ssh-ed25519 " + otherKey + "\nserver.lan ssh-ed25519 " + otherKey + "\n"
            + hashed;
        upload::HostKey key;
        key.blob = Blob("ssh-ed25519", QByteArray(32, 'n'));
        const QByteArray after = upload::WithHostKey(before, upload::KnownHostsPattern("server.lan", 2222), key);
        const QByteArray expected = "# meine Server\n[server.lan]:2222 ssh-rsa " + rsaKey
            + "\n@revoked [server.lan]:2222 ssh-ed25519 " + otherKey + "\nserver.lan ssh-ed25519 " + otherKey
            + "\n[server.lan]:2222 ssh-ed25519 " + key.blob.toBase64() + "\n";
        QCOMPARE(after, expected);

        // ssh itself finds the new key under the host's name.
        QVERIFY(WriteFileBytes(file, after));
        const QString found = KeyGen({ "-F", "[server.lan]:2222", "-f", file });
        QVERIFY2(found.contains(QString::fromLatin1(key.blob.toBase64())), qPrintable(found));
        QCOMPARE(upload::KnownHostsPattern("server.lan", 22), QStringLiteral("server.lan"));
    }

    void addHostKey_createsTheSshFolderAndKeepsTheFileWhole()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("neu/.ssh/known_hosts");
        upload::HostKey key;
        key.blob = Blob("ssh-ed25519", QByteArray(32, 'k'));
        QString reason;
        QVERIFY2(upload::AddHostKey(file, "127.0.0.1", 2200, key, &reason), qPrintable(reason));
        const QFile::Permissions folder = QFileInfo(dir.filePath("neu/.ssh")).permissions();
        QCOMPARE(folder & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(int(folder & 0x00ff), 0);
        QVERIFY(upload::AddHostKey(file, "127.0.0.1", 2201, key, &reason));
        QCOMPARE(ReadFileBytes(file).count('\n'), 2);
        upload::HostKey unreadable;
        QVERIFY(!upload::AddHostKey(file, "127.0.0.1", 2202, unreadable, &reason));
        QVERIFY(reason.contains("unlesbar"));
        QCOMPARE(ReadFileBytes(file).count('\n'), 2);
    }

    void keyPassphrase_isSeenInTheKeyFile()
    {
        QString why;
        if (SshServer::Missing(&why))
            QSKIP(qPrintable(why));
        QTemporaryDir dir;
        KeyGen({ "-q", "-t", "ed25519", "-N", "", "-f", dir.filePath("open") });
        KeyGen({ "-q", "-t", "ed25519", "-N", "Kennwort 1", "-f", dir.filePath("locked") });
        KeyGen({ "-q", "-t", "rsa", "-b", "2048", "-m", "PEM", "-N", "Kennwort 1", "-f", dir.filePath("pem") });
        QVERIFY(!upload::KeyNeedsPassphrase(dir.filePath("open")));
        QVERIFY(upload::KeyNeedsPassphrase(dir.filePath("locked")));
        QVERIFY(upload::KeyNeedsPassphrase(dir.filePath("pem")));
        QVERIFY(!upload::KeyNeedsPassphrase(dir.filePath("fehlt")));
        QVERIFY(upload::NeedsPassword(Parsed("sftp://a@h/x/"), dir.filePath("locked")));
        QVERIFY(!upload::NeedsPassword(Parsed("sftp://a@h/x/"), dir.filePath("open")));
        QVERIFY(upload::NeedsPassword(Parsed("https://a@h/x/"), {}));
        QVERIFY(!upload::NeedsPassword(Parsed("https://h/x/"), {}));
    }

    // Without a keyring the user is asked once per program start, and the
    // answer lives in memory only; with one, it is asked once at all.
    void passwords_withoutKeyring_areAskedOncePerStart()
    {
        AnsweringUser user;
        MemoryKeyring keyring;
        keyring.available = false;
        upload::Passwords passwords(user, keyring);
        const upload::Target target = Parsed("https://club@dav.server.lan/x/");
        upload::PasswordAnswer answer = passwords.For(target);
        QCOMPARE(answer.password, std::optional<QString>("geheim"));
        QVERIFY(!answer.inKeyring);
        QVERIFY2(user.lastNote.contains("bis zum Ende des Programms"), qPrintable(user.lastNote));
        QVERIFY(user.lastNote.contains("Kein Schlüsselbund"));
        answer = passwords.For(target);
        QCOMPARE(answer.password, std::optional<QString>("geheim"));
        QCOMPARE(user.asked, 1);
        QVERIFY(keyring.secrets.empty());

        // Refused by the server: asked again.
        passwords.Refused(target);
        user.answer = QStringLiteral("neu");
        QCOMPARE(passwords.For(target).password, std::optional<QString>("neu"));
        QCOMPARE(user.asked, 2);

        // A cancelled question is not repeated in the same program start.
        const upload::Target other = Parsed("https://club@dav2.server.lan/x/");
        user.answer.reset();
        QVERIFY(!passwords.For(other).password);
        QVERIFY(!passwords.For(other).password);
        QCOMPARE(user.asked, 3);
    }

    void passwords_withKeyring_areKeptThereAndNotAskedAgain()
    {
        AnsweringUser user;
        MemoryKeyring keyring;
        {
            upload::Passwords passwords(user, keyring);
            const upload::PasswordAnswer answer = passwords.For(Parsed("sftp://club@server.lan/x/"));
            QCOMPARE(answer.password, std::optional<QString>("geheim"));
            QVERIFY(answer.inKeyring);
            QVERIFY(user.lastNote.contains("Schlüsselbund des Desktops"));
        }
        QCOMPARE(keyring.secrets.at("sftp://club@server.lan/x/"), QStringLiteral("geheim"));
        upload::Passwords nextStart(user, keyring);
        QCOMPARE(nextStart.For(Parsed("sftp://club@server.lan/x")).password, std::optional<QString>("geheim"));
        QCOMPARE(user.asked, 1);
        nextStart.Refused(Parsed("sftp://club@server.lan/x/"));
        QVERIFY(keyring.secrets.empty());
    }

    // The real keyring code without a session bus, and with one that is not
    // there: it says so in German and starts nothing.
    void desktopKeyring_withoutBus_saysItIsUnavailable()
    {
        const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        platform::KeyringAnswer answer = platform::KeyringLookup("sftp://a@h/x/");
        QVERIFY(!answer.available);
        QVERIFY(!answer.found);
        QVERIFY2(answer.reason.contains("Kein Schlüsselbund"), qPrintable(answer.reason));

        QTemporaryDir dir;
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(dir.filePath("kein-bus")));
        answer = platform::KeyringStore("sftp://a@h/x/", "Test", "geheim");
        QVERIFY(!answer.available);
        QVERIFY2(answer.reason.contains("Kein Schlüsselbund"), qPrintable(answer.reason));
        answer = platform::KeyringLookup("sftp://a@h/x/");
        QVERIFY(!answer.available);
        if (saved.isNull())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
    }

    void statusText_saysWhatTheHeaderShows()
    {
        upload::UploadStatus status;
        QCOMPARE(upload::StatusText(status), QStringLiteral("Upload: aus"));
        status.active = true;
        status.waiting = 2;
        QCOMPARE(upload::StatusText(status), QStringLiteral("Upload: wartet"));
        status.lastSuccess = QDateTime(QDate(2027, 5, 1), QTime(12, 4, 31));
        status.waiting = 0;
        QCOMPARE(upload::StatusText(status), QStringLiteral("Upload: 12:04:31 ok"));
        status.failure = upload::Failure::Unreachable;
        status.reason = QStringLiteral("127.0.0.1:22 lehnt die Verbindung ab.");
        QCOMPARE(upload::StatusText(status), QStringLiteral("Upload: 127.0.0.1:22 lehnt die Verbindung ab."));
    }
};

QTEST_GUILESS_MAIN(TestUploadParts)
#include "tst_uploadparts.moc"
