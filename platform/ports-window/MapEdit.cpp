/*
 * Makes one change of the map through setPort or unsetPort in a thread of its own. A local event
 * loop runs meanwhile, so the window goes on drawing itself. Only the exit status and the
 * standard-error lines are kept.
 */
#include "MapEdit.h"

#include "ComPortName.h"

#include <QEventLoop>
#include <QTextStream>
#include <QThread>

#include <memory>

namespace {

// Blank lines are dropped and the prefix is cut only at a line's start: "comtest-ports: x\n\n"
// gives ["x"].
QStringList lines(const QString &text)
{
    const QString prefix = QStringLiteral("comtest-ports: ");
    QStringList found;
    for (QString line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(prefix))
            line.remove(0, prefix.size());
        found.append(line);
    }
    return found;
}

template <typename Command>
MapEdit run(Command command)
{
    MapEdit edit;
    const auto change = [&] {
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        // edit is written on the worker thread; it is read only after wait(), once the thread has
        // ended.
        edit.status = command(outStream, errStream);
        outStream.flush();
        errStream.flush();
        edit.problems = lines(err);
    };
    QEventLoop waiting;
    const std::unique_ptr<QThread> thread(QThread::create(change));
    // Connected before start(), so a thread that ends at once still quits the loop.
    QObject::connect(thread.get(), &QThread::finished, &waiting, &QEventLoop::quit);
    thread->start();
    // Input events are left out, so what the user types waits until the change is done.
    waiting.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    return edit;
}

QString name(int port)
{
    return QString::fromStdString(comPortName(port));
}

} // namespace

MapEdit MapEdit::set(const MapTarget &map, int port, const QString &device)
{
    return run([&](QTextStream &out, QTextStream &err) { return setPort(map, name(port), device, out, err); });
}

MapEdit MapEdit::unset(const MapTarget &map, int port)
{
    return run([&](QTextStream &out, QTextStream &err) { return unsetPort(map, name(port), out, err); });
}
