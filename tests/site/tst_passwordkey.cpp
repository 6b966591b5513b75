// A stored password whose key cannot be read (the keyring locked when the program starts at
// login) is reported once and never replaced by an empty one: no sign-in goes out. The keyring
// is asked again the next time, and the sign-in then goes through.
#include "FakeKeyVault.h"
#include "LocalSite.h"
#include "platform/Protector.h"
#include "site/SignIn.h"
#include "site/StoredPasswords.h"

#include <QTest>

class TestPasswordKey : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lockedKeyringSendsNoSignIn();
};

void TestPasswordKey::lockedKeyringSendsNoSignIn() {
    LocalSite s;
    FakeKeyVault vault;
    Protector protector(s.t.dir.path() + QStringLiteral("/config/keyring-user"), &vault);
    s.ctx().ports.protector = &protector;
    s.site.addUser(QStringLiteral("bidder"), QStringLiteral("secret"));
    QVERIFY(General::StoreUserPass(s.ctx(), QStringLiteral("bidder"), QStringLiteral("secret")));
    QVERIFY(!QFile::exists(protector.keyFile()));

    // A fresh start with the keyring locked.
    Protector atLogin(s.t.dir.path() + QStringLiteral("/config/keyring-user"), &vault);
    s.ctx().ports.protector = &atLogin;
    vault.answers = false;
    for (int attempt = 0; attempt < 2; ++attempt)
        QVERIFY(!General::BidSignIn(s.ctx(), QStringLiteral("bidder")));
    QCOMPARE(s.site.requests(MockPage::SignInPost).size(), 0);
    QCOMPARE(s.t.dialogs.messages.size(), 1);
    QVERIFY(s.t.dialogs.messages.first().text.contains(QLatin1String("did not answer")));
    QVERIFY(s.t.status.text().startsWith(QLatin1String("Password of \"bidder\" Not Read - ")));
    QCOMPARE(int(s.logText().count(QLatin1String(" - Password of \"bidder\" Not Read - "))), 2);
    QCOMPARE(General::ReadUserPass(s.ctx(), QStringLiteral("bidder")), std::nullopt);

    vault.answers = true;
    QVERIFY(General::BidSignIn(s.ctx(), QStringLiteral("bidder")));
    const QList<MockRequest> posts = s.site.requests(MockPage::SignInPost);
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.first().value(QStringLiteral("pass")), QStringLiteral("secret"));
    QCOMPARE(s.t.dialogs.messages.size(), 1);
}

QTEST_GUILESS_MAIN(TestPasswordKey)
#include "tst_passwordkey.moc"
