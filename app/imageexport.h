#pragma once

#include "link/prompts.h"

#include <QImage>
#include <QString>
#include <functional>

class QAction;
class QWidget;

namespace app {

// "Salvar imagem...": an action of `widget`'s context menu that saves `image()` as a PNG file the
// operator names (".png" is added to a name without it). A file that cannot be written is told.
QAction *addSaveImageAction(QWidget *widget, devlink::Prompts &prompts, std::function<QImage()> image,
                            std::function<QString()> suggestedName);

// Asks the operator for the file: a save dialog over `parent`; empty when cancelled. Tests replace it.
extern std::function<QString(QWidget *parent, const QString &suggestedName)> askImageFile;

// The widget as it shows, at twice the screen's pixels: a picture that stays sharp when printed.
QImage widgetImage(QWidget *widget);

} // namespace app
