#pragma once
// The navigation library's classes: NavMeshLayers and NavMeshSettings (which
// makes and destroys the navigation manager).
void RegisterNavMeshClasses();
