// Everything of the host's interfaces.
#pragma once
#include "dialog.h"
#include "host.h"
#include "implements.h"
#include "image.h"
#include "plugin.h"
#include "rendering.h"
#include "scene.h"
#include "unknown.h"
#include "window.h"
