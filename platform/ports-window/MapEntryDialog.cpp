/*
 * Builds one of two forms and hands the entry to the given apply function. The Port form asks
 * which COM port a device is to be. The NetworkPort form adds a URL field. Pressing OK calls
 * apply, and the dialog closes only when apply returns true. Cancel rejects at once.
 */
#include "MapEntryDialog.h"

#include "ComPortName.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

MapEntryDialog::MapEntryDialog(QWidget *parent, Asks asks, const QString &device, int suggestedPort, Apply apply)
    : QDialog(parent), apply_(std::move(apply))
{
    // This one choice sets the title, the text, whether a URL field is made, and the label of the
    // OK button.
    const bool network = asks == Asks::NetworkPort;
    setWindowTitle(network ? tr("Add a network port") : tr("Use as a COM port"));
    auto *layout = new QVBoxLayout(this);
    auto *about = new QLabel(network ? tr("A serial port that a server on another machine serves over the network "
                                          "(RFC 2217), such as ser2net. The line tester connects to it only when "
                                          "it starts, and then drives its DTR and RTS.")
                                     : tr("Which COM port %1 is to be, in your port map:").arg(device),
                             this);
    about->setWordWrap(true);
    // Wide enough for its title too, which Wayland's frame drawn by Qt cuts off.
    about->setMinimumWidth(about->fontMetrics().averageCharWidth() * 50);
    layout->addWidget(about);

    auto *form = new QFormLayout;
    if (network) {
        url_ = new QLineEdit(this);
        url_->setPlaceholderText(QStringLiteral("rfc2217://HOST:PORT"));
        // The scheme is filled in, so the user types only the host and port after it; the
        // placeholder shows only once the field is cleared.
        url_->setText(QStringLiteral("rfc2217://"));
        form->addRow(tr("&URL:"), url_);
    }
    port_ = new QSpinBox(this);
    // QSpinBox clamps a suggested port outside 1 to maxComPort to the nearest end of that range.
    port_->setRange(1, maxComPort);
    port_->setPrefix(QStringLiteral("COM"));
    port_->setValue(suggestedPort);
    form->addRow(tr("COM &port:"), port_);
    layout->addLayout(form);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(network ? tr("&Add") : tr("&Use"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    layout->addWidget(buttons);
    // OK goes to tryApply rather than to accept, so that a failed apply leaves the dialog open
    // with the entry as typed.
    connect(buttons, &QDialogButtonBox::accepted, this, &MapEntryDialog::tryApply);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    (network ? static_cast<QWidget *>(url_) : port_)->setFocus();
}

void MapEntryDialog::tryApply()
{
    // url_ is null for Asks::Port, so an empty URL is passed. The URL is trimmed, so a space typed
    // after it is not written.
    if (apply_(port_->value(), url_ ? url_->text().trimmed() : QString()))
        accept();
}
