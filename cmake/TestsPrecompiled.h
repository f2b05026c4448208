// The test framework on top of the core set.
#pragma once
#ifdef __cplusplus
#include "CorePrecompiled.h"
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#endif
