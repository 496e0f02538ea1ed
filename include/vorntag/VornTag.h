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
#include <vorntag/VornVersion.h>
