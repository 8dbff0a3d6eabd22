#pragma once

#include <QStyledItemDelegate>

namespace app {

// Numbers in a grid as operators write them (12345,678; never 12.345,7 nor 1,23457E+06). Typing
// takes the system's decimal separator, no grouping; a text that is not a number leaves the cell as
// it was. Texts that are not numbers are shown as they are.
class NumberDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant &value, const QLocale &locale) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
};

// Dates stored as ISO text ("2026-12-14", "2026-12-14 09:05:30") shown in the short date form, with
// the time when there is one. Typing takes the same form; a text that is not one leaves the cell as
// it was. Other texts are shown as they are.
class DateDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant &value, const QLocale &locale) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
};

} // namespace app
