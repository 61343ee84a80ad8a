/*
 * Finds comtest beside the running program, else on the PATH, and starts it detached on a row's
 * device. The tester opens port 1, so for any other port the row's device is put, for that run
 * only, in the environment variable DeviceMap gives for port 1.
 */
#include "LineTester.h"

#include "DeviceMap.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

namespace LineTester {

QString program()
{
    const QString name = QStringLiteral("comtest");
    // Only this program's own folder is searched first, so a tester beside it wins over another
    // one on the PATH.
    const QString beside = QStandardPaths::findExecutable(name, {QCoreApplication::applicationDirPath()});
    return beside.isEmpty() ? QStandardPaths::findExecutable(name) : beside;
}

bool canTest(const PortRow &row)
{
    if (row.kind == PortRow::Kind::NoDevice || row.name.isEmpty())
        return false;
    // Port 1 needs nothing handed over. Any other port can be tested only where port 1 has a
    // variable to carry its device; an empty name means there is none.
    return row.port == 1 || !DeviceMap::environmentVariable(1).isEmpty();
}

bool start(const PortRow &row, QString &why)
{
    const QString tester = program();
    if (tester.isEmpty()) {
        why = QCoreApplication::translate("LineTester", "The line tester, comtest, is neither beside this program "
                                                        "nor on the PATH.");
        return false;
    }
    QProcess process;
    process.setProgram(tester);
    // The variable goes into a copy of the system environment, so only the tester's environment
    // gets it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (row.port != 1) {
        // The by-id name, where there is one, stays with the adapter should
        // it be pulled and plugged in again while the tester runs.
        const QByteArray variable = DeviceMap::environmentVariable(1);
        environment.insert(QString::fromLatin1(variable), row.byId.isEmpty() ? row.name : row.byId);
    }
    process.setProcessEnvironment(environment);
    // The null device as its input, so the detached tester reads nothing of this program's input.
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        why = process.errorString();
        return false;
    }
    return true;
}

} // namespace LineTester
