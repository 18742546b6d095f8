#pragma once
// Included by its own folder's name alone; below the app, in no circle.
