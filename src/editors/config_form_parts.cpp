/*
 * Shared helpers of the configuration forms: texts looked up below "CONFIG_FORM/", given to
 * frames, buttons and field labels; the tab order; a frame's stack of widgets; scroll bar names;
 * number box widths; and an event filter step that takes drops of URLs.
 */
#include "editors/config_form_parts.h"

#include "core/app_info.h"
#include "core/language.h"
#include "desktop/desktop_utils.h"
#include "desktop/message_box.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QVBoxLayout>

namespace orv::editors {

QString configText(QStringView name) {
  // The name is appended to the prefix: "BUTTONS/SAVE" looks up "CONFIG_FORM/BUTTONS/SAVE".
  return core::gLanguage.text(QStringLiteral("CONFIG_FORM/") + name.toString());
}

void showConfigError(const QString& text) {
  desktop::showMessageBox(
      {text, core::applicationTitle(), desktop::MessageIcon::Critical, desktop::MessageButtons::Ok});
}

void setTabChain(std::initializer_list<QWidget*> widgets) {
  QWidget* previous = nullptr;
  for (QWidget* next : widgets) {
    // Each neighbouring pair is linked, so fewer than two widgets set no order.
    if (previous != nullptr) {
      QWidget::setTabOrder(previous, next);
    }
    previous = next;
  }
}

QVBoxLayout* stackInFrame(QWidget* frame, std::initializer_list<QWidget*> widgets) {
  auto* stack = new QVBoxLayout(frame);
  for (QWidget* widget : widgets) {
    stack->addWidget(widget);
  }
  return stack;
}

void setControlTexts(std::initializer_list<ControlText> texts) {
  for (const auto& [control, name] : texts) {
    const QString text = desktop::fnctControlText(configText(name));
    // A group box is checked before buttons; a control of any other type gets no text.
    if (auto* frame = qobject_cast<QGroupBox*>(control)) {
      frame->setTitle(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
      button->setText(text);
    }
  }
}

void setFieldLabel(QLabel* label, QStringView name) {
  // A label with a buddy reads "&" as the mark of its keyboard accelerator.
  const QString text = configText(name) + QStringLiteral(" :");
  // Without a buddy, the text stays as it is.
  label->setText(label->buddy() != nullptr ? desktop::fnctControlText(text) : text);
  if (label->buddy() != nullptr) {
    label->buddy()->setAccessibleName(configText(name));
  }
}

void nameScrollBars(QAbstractScrollArea& area, const QString& name) {
  area.verticalScrollBar()->setAccessibleName(name);
  area.horizontalScrollBar()->setAccessibleName(name);
}

int numberBoxWidth(const QWidget& box, QStringView widest) {
  // 12 pixels beyond the text's advance in the box's own font.
  return box.fontMetrics().horizontalAdvance(widest.toString()) + 12;
}

bool filterUrlDrop(QEvent* event, const std::function<void(const QList<QUrl>& urls)>& dropped) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (drag->mimeData()->hasUrls()) {
        drag->acceptProposedAction();
      } else {
        drag->ignore();
      }
      // True even when ignored, so the widget itself never sees the drag.
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (drop->mimeData()->hasUrls()) {
        drop->acceptProposedAction();
        // dropped is called only for drops that carry URLs, after the action is accepted.
        dropped(drop->mimeData()->urls());
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace orv::editors
