#pragma once

#include <QByteArray>
#include <QString>

namespace BodyText {

// A reply's body as text: UTF-8 when its Content-Type names that charset, else Windows-1252.
// Apart from TransferChannel.h, as the sessions that channels run on read bodies too.
QString decode(const QByteArray& body, const QByteArray& contentType);

} // namespace BodyText
