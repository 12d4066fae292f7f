/*
 * Answers a message box request in one of three ways, tried in order: through the installed
 * answerer, with the request's default answer when no user can see a window, or with a real modal
 * QMessageBox. The answerer is held in one shared static slot, which setMessageBoxAnswerer
 * replaces and showMessageBox reads on every call.
 */
#include "desktop/message_box.h"

#include "core/app_info.h"

#include <QApplication>
#include <QMessageBox>

#include <utility>

namespace orv::desktop {
namespace {

MessageBoxAnswerer& installedAnswerer() {
  // A function-local static exists before any setMessageBoxAnswerer call and starts as an empty
  // std::function.
  static MessageBoxAnswerer answerer;
  return answerer;
}

MessageAnswer defaultAnswer(const MessageBoxRequest& request) {
  return request.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

QMessageBox::Icon boxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Critical:
      return QMessageBox::Critical;
    case MessageIcon::Question:
      return QMessageBox::Question;
    case MessageIcon::Exclamation:
      return QMessageBox::Warning;
    case MessageIcon::Information:
      return QMessageBox::Information;
  }
  // Reached only for a value outside the four enumerators.
  return QMessageBox::NoIcon;
}

}  // namespace

bool hasScreen() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    return false;
  }
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void setMessageBoxAnswerer(MessageBoxAnswerer answerer) {
  installedAnswerer() = std::move(answerer);
}

MessageAnswer showMessageBox(const MessageBoxRequest& request) {
  // An empty std::function tests false, so clearing the answerer falls through to the real box.
  if (const MessageBoxAnswerer& answerer = installedAnswerer()) {
    return answerer(request);
  }
  if (!hasScreen()) {
    return defaultAnswer(request);
  }
  const QString title = request.title.isEmpty() ? core::applicationTitle() : request.title;
  const bool question = request.buttons == MessageButtons::YesNo;
  QMessageBox box(boxIcon(request.icon), title, request.text,
                  question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok);
  box.setDefaultButton(question ? QMessageBox::No : QMessageBox::Ok);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return MessageAnswer::Yes;
    case QMessageBox::No:
      return MessageAnswer::No;
    // An Ok box's exec returns QMessageBox::Ok, which lands here and gives Ok. For a question, any
    // result other than Yes or No counts as No.
    default:
      return question ? MessageAnswer::No : MessageAnswer::Ok;
  }
}

}  // namespace orv::desktop
