/*
 * Hands a found file's path to the desktop: to a file manager over D-Bus, to the default
 * application through QDesktopServices, or to the clipboard. The object keeps nothing between
 * calls, and nothing is reported back to the caller.
 */
#include "app/qt/found_file_actions.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace kw::qt {

namespace {

QFileInfo InfoOf(const std::string& path) {
  return QFileInfo(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
}

void OpenFolder(const QFileInfo& file) {
  // absolutePath drops the last component: for "/home/me/a.txt" it opens "/home/me".
  QDesktopServices::openUrl(QUrl::fromLocalFile(file.absolutePath()));
}

}  // namespace

void DesktopFoundFileActions::ShowInFolder(const std::string& path) {
  const QFileInfo file = InfoOf(path);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    OpenFolder(file);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  // ShowItems takes a list of URIs, here with one entry, and a startup id.
  call << QStringList{QUrl::fromLocalFile(file.absoluteFilePath()).toString()} << QString();
  // The answer comes later; the window does not wait for it. Without a
  // file manager on the bus the folder opens the ordinary way.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
  // The handler runs after ShowInFolder has returned, so it holds its own copy of `file`. The
  // watcher has no parent and frees itself once the answer is in.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [file](QDBusPendingCallWatcher* done) {
    if (done->isError()) OpenFolder(file);
    done->deleteLater();
  });
}

void DesktopFoundFileActions::Open(const std::string& path) {
  // A relative path is resolved against the current folder first, since a file URL needs a full
  // path.
  QDesktopServices::openUrl(QUrl::fromLocalFile(InfoOf(path).absoluteFilePath()));
}

void DesktopFoundFileActions::CopyPath(const std::string& path) {
  QGuiApplication::clipboard()->setText(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
}

}  // namespace kw::qt
