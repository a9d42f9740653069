// Boundary-condition definitions that the preprocessing creates itself: the fluid-structure
// interface, the free boundary of the least-squares formulation, the magnet faces and the
// interfaces between magnetic materials.
#pragma once

// Kinds without a keyword of their own.
constexpr int kBcMagneticInterface = 0x4000001A;
constexpr int kBcFreeBoundary = 0x4000001D;

// The indices the last BcCreateDefinitions gave (-1: not created).
struct BcCreatedRecord {
    int fluidInterface = -1;    // bc_fsinterface on the solid faces wetted by fluid
    int freeBoundary = -1;      // 0x4000001D on every boundary face (least squares)
    int magneticInterface = -1; // 0x4000001A on the faces between permeability materials
    int magnetFaces = -1;       // bc_em_magnethc on the boundary faces of magnet materials
};
extern BcCreatedRecord BcCreated;
// Forgets the created definitions (tests start clean with it).
void BcResetCreated();

// Deletes the definitions that an earlier BcCreateDefinitions of this run made (every
// record of those indices), so that a repeated model set-up creates each of them once. A
// definition whose kind no longer matches is left alone.
void BcDropCreatedDefinitions();

// Creates the definitions after the model's own, from index last + 1 on, in this order:
// the fluid-structure interface (continuum field and fluid physics, when a fluid face
// borders a solid element), the least-squares free boundary (least-squares formulation),
// the magnetic interface (prop_magnetic_permeability records) and the magnet faces (also
// prop_magnetic_magnet records; index of the magnetic interface + 1). Their geometry comes
// from the face links (database 237, built here when missing), the fluid node-face links
// (TopoBuildNodeFaceLinks), the magnet faces (TopoBuildSetFaceTable) and the interface faces
// with their duplicated nodes (TopoDuplicateInterfaceNodes); each created index is added to
// the element lists (database 233) of its elements, after the entries the model's own
// definitions gave. The duplicated nodes are added to the node sets (database 224). A
// created definition that found no face is written switched off. A fluid model whose fluid
// and solid meshes share no face prints a warning and gets no interface. Failures end the
// run through the memory and missing-record services.
void BcCreateDefinitions(int last);
