#pragma once

#include "site/SiteHosts.h"

#include <QList>
#include <QString>

struct Context;

// Where a test's requests for the site go.
namespace TestSite {

// Where nothing listens (the discard port of 127.0.0.1): a connection there is refused at once.
QString refusingAddress();
// Every site host (the update server keeps its default: none) and every daytime server at the
// refusing address, so a test that talks to a site it never set fails at once, loudly, instead
// of reaching the real site.
void refuseAll(Context& ctx);
// Back to the built-in defaults (the real site): for tests of how addresses are made, which
// never connect.
void forgetAll(Context& ctx);
// The site hosts but the update server (every one the site serves).
QList<SiteHost> siteHosts();
// Points the hosts at the local site's base address ("http://127.0.0.1:PORT"); false when the
// settings cannot be written.
bool pointAt(Context& ctx, const QString& base, const QList<SiteHost>& hosts = siteHosts());

} // namespace TestSite
