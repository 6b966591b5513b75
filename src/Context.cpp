#include "Context.h"

#include <QFile>
#include <QTcpSocket>

Context::Context(Ports p, Paths pa) : ports(p), paths(std::move(pa)) {}

Context::~Context() = default;
