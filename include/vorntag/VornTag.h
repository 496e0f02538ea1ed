// The whole public API of the tag library.
#pragma once

#include <vorntag/VornExport.h>
#include <vorntag/VornString.h>
#include <vorntag/VornCollections.h>
#include <vorntag/VornFile.h>
#include <vorntag/VornCodePage.h>
#include <vorntag/VornBase.h>
#include <vorntag/VornTagTypes.h>
#include <vorntag/VornTagFactory.h>
#include <vorntag/VornTagProperty.h>
#include <vorntag/VornCodeStr.h>
#include <vorntag/VornOut.h>
#include <vorntag/VornTag1.h>
#include <vorntag/VornDetect.h>
#include <vorntag/VornSave.h>

#define VORNTAG_VERSION_MAJOR 1
#define VORNTAG_VERSION_MINOR 0
#define VORNTAG_VERSION_PATCH 0
