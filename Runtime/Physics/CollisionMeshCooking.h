#pragma once
// Hands the meshes below physics the kit's cooking: installed once the SDK
// runs, taken away when it stops, after every mesh gave its kit meshes back.
void InstallCollisionMeshCooking();
void UninstallCollisionMeshCooking();
