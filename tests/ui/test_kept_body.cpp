// The bytes the body page keeps for the charset choice: a large body waits in a temporary file of this
// process, a small one in memory, and either way it decodes by any charset exactly as the bytes it came
// as. The bodies come from a real exchange with the in-process server.
#include <thread>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "http/http_client.h"
#include "support/test_http_server.h"
#include "ui/main/kept_body.h"
#include "ui/main/qstring_text_sink.h"

using tolvane::test::httpResponse;
using tolvane::test::TestHttpServer;

namespace {

// GBK text, with a few bytes that make no character in it, over 100 KB: enough for several reads.
std::string gbkBody()
{
    std::string body = "<p>";
    for (int i = 0; i < 20000; ++i)
        body += "\xD6\xD0\xCE\xC4 \x80\xFF line\n";
    return body + "</p>";
}

ReceivedBody fetchedBody(const TestHttpServer& server)
{
    HttpClient client(QString::fromStdString(server.url("/")).toStdU16String());
    if (!client.Exchange(u"GET"))
        return {};
    return client.TakeBody();
}

QString decoded(const ReceivedBody& body, const std::string& chosen)
{
    QString text;
    QStringTextSink sink(text);
    DecodeReceivedBody(body, chosen, sink);
    return text;
}

QString decoded(const KeptBody& body, const std::string& chosen, bool* readable = nullptr)
{
    QString text;
    QStringTextSink sink(text);
    tolvane::net::CharsetDecision used;
    const bool ok = body.decode(chosen, sink, used);
    if (readable)
        *readable = ok;
    return text;
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System);
}

} // namespace

class TestKeptBody : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void decodesAsTheBytesDo_data();
    void decodesAsTheBytesDo();
    void readersAtOnceEachGetTheWholeBody();

private:
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<QTemporaryDir> m_temp;
    QByteArray m_oldTemp;
};

void TestKeptBody::init()
{
    m_server = std::make_unique<TestHttpServer>();
    m_server->setReply({httpResponse(200, "Content-Type: text/html; charset=gbk\r\n", gbkBody())});
    // A folder of the test's own as the temporary folder, to see what the kept body leaves in it.
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_temp->isValid());
    m_oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", m_temp->path().toLocal8Bit());
}

void TestKeptBody::cleanup()
{
    qputenv("TMPDIR", m_oldTemp);
    m_temp.reset();
    m_server.reset();
}

void TestKeptBody::decodesAsTheBytesDo_data()
{
    QTest::addColumn<bool>("large");        // the body is past the size from which bodies go to a file
    QTest::addColumn<bool>("usableFolder"); // the temporary folder can take a file
    QTest::addColumn<bool>("inFile");
    QTest::newRow("small, in memory") << false << true << false;
    QTest::newRow("large, in a file") << true << true << true;
    QTest::newRow("large, no folder for the file: in memory") << true << false << false;
}

void TestKeptBody::decodesAsTheBytesDo()
{
    QFETCH(bool, large);
    QFETCH(bool, usableFolder);
    QFETCH(bool, inFile);
    const ReceivedBody original = fetchedBody(*m_server);
    QVERIFY(original.length > 100'000);
    if (!usableFolder)
        qputenv("TMPDIR", (m_temp->path() + QStringLiteral("/missing")).toLocal8Bit());

    auto kept =
        std::make_unique<KeptBody>(fetchedBody(*m_server), large ? original.length : original.length + 1);
    QCOMPARE(kept->inFile(), inFile);
    // Unnamed where the system allows it, else readable by this user alone.
    for (const QString& name : entriesOf(m_temp->path())) {
        const QFileInfo file(m_temp->path() + u'/' + name);
        if (file.isFile())
            QCOMPARE(file.permissions() &
                         (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                     QFile::Permissions());
    }
    for (const std::string chosen : {"", "GBK", "windows-1252", "UTF-8"}) {
        bool readable = false;
        QCOMPARE(decoded(*kept, chosen, &readable), decoded(original, chosen));
        QVERIFY(readable);
    }
    // In memory, the next fetch may take the bytes' memory; in a file, there is none to take.
    QCOMPARE(kept->takeBuffer().empty(), inFile);
    kept.reset();
    QCOMPARE(entriesOf(m_temp->path()), QStringList());
}

void TestKeptBody::readersAtOnceEachGetTheWholeBody()
{
    const ReceivedBody original = fetchedBody(*m_server);
    const KeptBody kept(fetchedBody(*m_server), 1);
    QVERIFY(kept.inFile());
    QString texts[4];
    const char* charsets[4] = {"", "windows-1252", "GBK", "UTF-8"};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&, i] { texts[i] = decoded(kept, charsets[i]); });
    for (std::thread& reader : readers)
        reader.join();
    for (int i = 0; i < 4; ++i)
        QCOMPARE(texts[i], decoded(original, charsets[i]));
}

QTEST_GUILESS_MAIN(TestKeptBody)
#include "test_kept_body.moc"
