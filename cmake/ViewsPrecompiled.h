// The widget headers most views include, on top of the core set.
#pragma once
#ifdef __cplusplus
#include "CorePrecompiled.h"
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#endif
