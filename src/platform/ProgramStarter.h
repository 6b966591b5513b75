#pragma once

#include <QString>
#include <QStringList>

// Starts a program of its own, which outlives this one.
class ProgramStarter {
public:
    virtual ~ProgramStarter() = default;
    // False when it could not be started.
    virtual bool startDetached(const QString& program, const QStringList& arguments,
                               const QString& workingDir) = 0;
};

// Starts it as a detached process.
class DetachedStarter : public ProgramStarter {
public:
    bool startDetached(const QString& program, const QStringList& arguments,
                       const QString& workingDir) override;
};
