/*
 * Builds the Support box of the account pane and fills its fixed-width label with the shortened
 * device identifier. The default constructor first reads a process-wide cache under a mutex. On a
 * miss, it runs DeviceIdentity::current as a background task, stores the first result in the cache
 * and shows it when the task completes. The second constructor skips the lookup and shows the
 * identifier it is given. build must run before showDeviceID, because build creates the label that
 * showDeviceID writes.
 */
#include "Pictavo/Views/AccountSettingsPane.hpp"

#include "TavoBackend/DeviceIdentity.hpp"
#include "TavoBackend/MainBundle.hpp"

#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include <mutex>

namespace tavo {
namespace {

// The identifier read once per run, kept for every later pane.
std::mutex cacheMutex;
// Empty until the first background lookup finishes; after that it keeps that first value for the
// rest of the run.
std::optional<std::string> cachedDeviceID;

}  // namespace

std::string AccountSettingsPane::shortID(const std::string& id) {
    // Builds a DeviceDescription with only the id set and takes its shortID.
    return DeviceDescription{id, {}, {}, {}}.shortID();
}

AccountSettingsPane::AccountSettingsPane(QWidget* parent) : QWidget(parent) {
    build();
    std::optional<std::string> known;
    {
        std::lock_guard lock(cacheMutex);
        // Copied out under the lock, so the lock is not held while the widgets are updated.
        known = cachedDeviceID;
    }
    if (known) {
        showDeviceID(*known);
        return;
    }
    tasks_.run<std::string>(
        this,
        [](std::stop_token) {
            const std::string id = DeviceIdentity::current(MainBundle::bundleIdentifier().value_or("")).id;
            std::lock_guard lock(cacheMutex);
            // Two panes opened before either lookup finished may both compute an identifier. Only
            // the first one stored is kept, and both tasks return it, so every pane shows the same
            // value.
            if (!cachedDeviceID) cachedDeviceID = id;
            return *cachedDeviceID;
        },
        [this](std::string id) { showDeviceID(id); });
}

AccountSettingsPane::AccountSettingsPane(const std::string& deviceID, QWidget* parent) : QWidget(parent) {
    build();
    showDeviceID(deviceID);
}

// Relies on build having set value_; both constructors call build first.
void AccountSettingsPane::showDeviceID(const std::string& id) { value_->setText(QString::fromStdString(shortID(id))); }

void AccountSettingsPane::build() {
    setObjectName("accountPane");
    auto* layout = new QVBoxLayout(this);
    auto* support = new QGroupBox("Support", this);
    auto* supportLayout = new QVBoxLayout(support);

    auto* contact = new QWidget(support);
    auto* contactLayout = new QVBoxLayout(contact);
    contactLayout->setContentsMargins(0, 4, 0, 4);
    contactLayout->setSpacing(8);
    auto* needHelp = new QLabel("Need help?", contact);
    QFont bold = needHelp->font();
    bold.setWeight(QFont::DemiBold);
    needHelp->setFont(bold);
    auto* address = new QLabel(QStringLiteral("Contact us at ") + kSupportEmail, contact);
    address->setObjectName("contactLine");
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    contactLayout->addWidget(needHelp);
    contactLayout->addWidget(address);
    supportLayout->addWidget(contact);

    auto* row = new QFormLayout;
    auto* value = new QLabel(support);
    value_ = value;
    value->setObjectName("deviceShortID");
    value->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* label = new QLabel("This computer", support);
    const QString help = "How the Pictavo service knows this computer. Mention it when you ask for help.";
    label->setToolTip(help);
    value->setToolTip(help);
    row->addRow(label, value);
    supportLayout->addLayout(row);

    layout->addWidget(support);
    layout->addStretch(1);
}

}  // namespace tavo
