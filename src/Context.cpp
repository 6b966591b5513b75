/*
 * Builds and destroys the shared context where QFile, which a unique_ptr member deletes, is a
 * whole type.
 */
#include "Context.h"

#include "platform/DaytimePort.h"
#include <QFile>

Context::Context(Ports p, Paths pa) : ports(p), paths(std::move(pa)) {}

Context::~Context() = default;
