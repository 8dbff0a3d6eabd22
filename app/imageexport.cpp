/*
 * Saves a widget's picture as a PNG file from an item in its context menu. The file name comes
 * through askImageFile, a replaceable function, so tests can supply a path without a dialog.
 * widgetImage renders the widget at twice its size for a sharp picture.
 */
#include "app/imageexport.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QPixmap>
#include <QWidget>

namespace app {

// The dialog opens in the home folder with the suggested name filled in, and returns an empty
// string when cancelled.
std::function<QString(QWidget *, const QString &)> askImageFile = [](QWidget *parent, const QString &suggested) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Salvar imagem"),
                                        QDir::home().filePath(suggested), QStringLiteral("Imagem PNG (*.png)"));
};

QAction *addSaveImageAction(QWidget *widget, devlink::Prompts &prompts, std::function<QImage()> image,
                            std::function<QString()> suggestedName)
{
    auto *action = new QAction(QStringLiteral("Salvar imagem..."), widget);
    action->setObjectName(QStringLiteral("acSalvarImagem"));
    // With this policy the widget's own actions form its context menu, which replaces any other
    // context menu policy set before.
    widget->setContextMenuPolicy(Qt::ActionsContextMenu);
    widget->addAction(action);
    QObject::connect(action, &QAction::triggered, widget, [widget, &prompts, image, suggestedName] {
        QString path = askImageFile(widget, suggestedName());
        if (path.isEmpty())
            return;
        // For example, "turno" becomes "turno.png", while "Turno.PNG" is left as it is because the
        // check ignores case.
        if (!path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
            path += QStringLiteral(".png");
        // image() is called only after a path is chosen, so the picture is the widget as it is at
        // save time.
        if (!image().save(path, "PNG"))
            prompts.message(QStringLiteral("Nao foi possivel salvar a imagem em %1").arg(QDir::toNativeSeparators(path)));
    });
    return action;
}

QImage widgetImage(QWidget *widget)
{
    // A 400×300 widget gives an 800×600 pixmap. A pixel ratio of 2 lets render() draw in its usual
    // 400×300 coordinates, and the white fill stands behind any transparent areas.
    QPixmap pixmap(widget->size() * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::white);
    widget->render(&pixmap);
    return pixmap.toImage();
}

} // namespace app
