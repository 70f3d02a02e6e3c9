/*
 * Builds the desktop callbacks the destination model calls: a folder panel that answers through a
 * callback once its dialog closes, a reveal that asks the file manager over the session bus and
 * falls back to opening the folder, and a switch that marks photo access as granted in the given
 * library. desktopDestinationSeams bundles all three into one Seams value. Neither the panel nor
 * the reveal blocks; each cleans up its own dialog or watcher when done.
 */
#include "Pictavo/Views/DestinationSeams.hpp"

#include "Pictavo/Views/CommonWidgets.hpp"

#include "Platform/PhotoLibrary/LocalPhotoLibrary.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QUrl>

namespace tavo {

DestinationModel::FolderPanel desktopFolderPanel() {
    return [](const DestinationModel::FolderPanelRequest& request, DestinationModel::FolderPanelAnswer answer) {
        // No parent, so the panel is a window of its own; WA_DeleteOnClose frees it once it
        // closes.
        auto* dialog = new QFileDialog(nullptr, QString::fromStdString(request.message));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(request.prompt));
        // Opens in the requested starting folder, or in the home folder when none is given.
        dialog->setDirectory(request.startingFolder ? QString::fromStdString(request.startingFolder->string()) : QDir::homePath());
        dialog->setWindowModality(Qt::NonModal);
        // finished fires on accept and on reject. `answer` gets the first selected folder only on
        // accept with a selection, and nullopt otherwise. The dialog is the context, so the
        // connection goes with it.
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer = std::move(answer)](int result) {
            const QStringList files = dialog->selectedFiles();
            if (result == QDialog::Accepted && !files.isEmpty()) {
                answer(std::filesystem::path(files.front().toStdString()));
            } else {
                answer(std::nullopt);
            }
        });
        dialog->show();
        raiseWindow(*dialog);
        dialog->activateWindow();
    };
}

void revealInFileManager(const std::filesystem::path& folder) {
    const QString path = QString::fromStdString(folder.string());
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    // ShowItems takes a list of file URIs and a startup id, which is left empty here.
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // An asynchronous call, so a slow or absent file manager does not block the interface; the
    // watcher deletes itself after it reports.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, path] {
        // On any error reply, including no service on the bus, the folder itself is opened.
        if (watcher->isError()) QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        watcher->deleteLater();
    });
}

std::function<void()> photoAccessSwitch(std::shared_ptr<LocalPhotoLibrary> library) {
    return [library = std::move(library)] {
        // A null library makes the switch do nothing.
        if (library) library->setAuthorizationStatus(PhotoAccessLevel::readWrite, PhotoAuthorizationStatus::authorized);
    };
}

DestinationModel::Seams desktopDestinationSeams(std::shared_ptr<LocalPhotoLibrary> library) {
    DestinationModel::Seams seams;
    seams.folderPanel = desktopFolderPanel();
    seams.revealFolder = revealInFileManager;
    seams.allowPhotosAccess = photoAccessSwitch(std::move(library));
    return seams;
}

}  // namespace tavo
