#pragma once

#include "store/database.h"

#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

// A temporary working directory with an empty dados/MX4270.sqlite, as the program finds it.
struct DbDir {
    QTemporaryDir dir;
    QString previous = QDir::currentPath();

    DbDir()
    {
        QDir(dir.path()).mkdir(QStringLiteral("dados"));
        QDir::setCurrent(dir.path());
        store::openDatabase(store::DatabasePath);
    }
    ~DbDir()
    {
        store::closeDatabase(store::DatabasePath);
        QDir::setCurrent(previous);
    }

    static bool exec(const QString &sql)
    {
        QSqlQuery q(store::openDatabase(store::DatabasePath));
        return q.exec(sql);
    }
    // One value of the first row a query gives; invalid when there is none.
    static QVariant value(const QString &sql)
    {
        QSqlQuery q(store::openDatabase(store::DatabasePath));
        return q.exec(sql) && q.next() ? q.value(0) : QVariant();
    }
};
