// The wiping of secrets: every copy that shares a secret's bytes is overwritten, built-in text is
// only let go of, and the process can be marked not dumpable.
#include "platform/Secrets.h"

#include <QTest>

class TestSecrets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wipesTheBytesOfEveryCopy();
    void wipesText();
    void builtInTextIsLetGo();
    void markedNotDumpable();
};

void TestSecrets::wipesTheBytesOfEveryCopy() {
    // As a sign-in body is built: at run time, then handed on (Qt shares the bytes).
    QByteArray body = QByteArray("userid=me&pass=") + QByteArray("hunter2");
    const qsizetype size = body.size();
    const QByteArray handedOn = body;
    const char* bytes = handedOn.constData();
    Secrets::wipe(body);
    QVERIFY(body.isEmpty());
    QCOMPARE(handedOn.constData(), bytes);
    QCOMPARE(handedOn, QByteArray(size, '\0'));
}

void TestSecrets::wipesText() {
    QString password = QStringLiteral("hunter") + QString::number(2);
    const QString encoded = password;
    Secrets::wipe(password);
    QVERIFY(password.isEmpty());
    QCOMPARE(encoded, QString(7, QChar(0)));
    QString empty;
    Secrets::wipe(empty);
    QVERIFY(empty.isEmpty());
}

void TestSecrets::builtInTextIsLetGo() {
    QByteArray literal = QByteArrayLiteral("not a secret");
    Secrets::wipe(literal);
    QVERIFY(literal.isEmpty());
    QString text = QStringLiteral("not a secret");
    Secrets::wipe(text);
    QVERIFY(text.isEmpty());
    QCOMPARE(QStringLiteral("not a secret"), QString::fromLatin1("not a secret"));
}

void TestSecrets::markedNotDumpable() {
    QVERIFY(Secrets::keepOutOfDumps());
    QVERIFY(Secrets::outOfDumps());
}

QTEST_GUILESS_MAIN(TestSecrets)
#include "tst_secrets.moc"
