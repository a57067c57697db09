/*
 * Tests the bone hierarchy helpers: deep copies of GeoNode, building a forest of bone indices from
 * a node tree, pruning non-bone nodes, walking the tree to fill global bone transforms, and
 * blending per-point skinning matrices. The shape helpers print a GeoNode or BonesTree as
 * name(children...), so each expected tree is a single string. BONES maps A, B and C to indices 0
 * to 2, and any other name acts as a non-bone node. globals runs processNode from an identity root
 * in double precision, so the collapse test can compare bone transforms before and after pruning.
 */
#include "wn/geo/Bones.h"
#include "wn/geo/Skinning.h"

#include <glm/gtc/matrix_transform.hpp>

#include <testsupport/MatrixDifference.h>

#include <gtest/gtest.h>

namespace {

using wn::geo::BoneIndexByName;
using wn::geo::BonesTree;
using wn::geo::GeoNode;

glm::mat4 translation(float x, float y, float z)
{
    return glm::translate(glm::mat4(1.0f), {x, y, z});
}

// Makes a node with the given transform and adds each child in list order; the overload below uses
// the identity transform.
GeoNode node(const std::string& name, const glm::mat4& transform, std::initializer_list<GeoNode> children)
{
    GeoNode result(name, transform);
    for (const GeoNode& child : children)
        result.addChild(child);
    return result;
}

GeoNode node(const std::string& name, std::initializer_list<GeoNode> children = {})
{
    return node(name, glm::mat4(1.0f), children);
}

// The tree as text: name(children...), to compare shapes at a glance.
std::string shape(const GeoNode& n)
{
    std::string out = n.name();
    if (n.childrenCount() == 0)
        return out;
    out += "(";
    for (std::size_t i = 0; i < n.childrenCount(); ++i)
        out += (i ? "," : "") + shape(n.child(i));
    return out + ")";
}

std::string shape(const BonesTree& tree)
{
    // BonesTree nodes print their bone index instead of a name.
    std::string out = std::to_string(tree.boneIdx());
    if (tree.childrenCount() == 0)
        return out;
    out += "(";
    for (std::size_t i = 0; i < tree.childrenCount(); ++i)
        out += (i ? "," : "") + shape(tree.child(i));
    return out + ")";
}

std::string shape(const std::vector<BonesTree>& forest)
{
    std::string out;
    // Each root is wrapped in brackets, so two separate roots print as [1][2] and an empty forest
    // as an empty string.
    for (const BonesTree& tree : forest)
        out += "[" + shape(tree) + "]";
    return out;
}

const BoneIndexByName BONES{{"A", 0}, {"B", 1}, {"C", 2}};

TEST(GeoNode, CopiesAndAddedChildrenAreIndependentDeepCopies)
{
    GeoNode leaf("L", translation(1, 0, 0));
    GeoNode root = node("R", {node("N", {leaf})});
    GeoNode copy = root;
    // Changing a grandchild of the copy and adding a child to it must leave root untouched, which
    // shows the copy holds its own nodes at every depth.
    copy.child(0).child(0).transform() = translation(5, 0, 0);
    copy.child(0).addChild(GeoNode("X"));
    EXPECT_EQ(root.child(0).child(0).transform(), translation(1, 0, 0));
    EXPECT_EQ(shape(root), "R(N(L))");
    EXPECT_EQ(shape(copy), "R(N(L,X))");

    GeoNode assigned("old");
    // Assignment replaces the old node entirely and also copies deeply, so the later change to
    // copy's child does not reach assigned.
    assigned = copy;
    copy.child(0).transform() = translation(0, 9, 0);
    EXPECT_EQ(shape(assigned), "R(N(L,X))");
    EXPECT_EQ(assigned.child(0).transform(), glm::mat4(1.0f));
}

TEST(BonesForest, ChildrenAreTheNearestBoneDescendants)
{
    struct Case {
        const char* what;
        GeoNode tree;
        const char* forest;
    };
    const Case cases[] = {
        {"non-bone leaf beside a bone", node("A", {node("leaf"), node("B")}), "[0(1)]"},
        {"non-bone node between bones", node("A", {node("N", {node("B"), node("C")})}), "[0(1,2)]"},
        {"non-bone root above two bones", node("R", {node("B"), node("N", {node("C")})}), "[1][2]"},
        {"no bones at all", node("R", {node("N")}), ""},
        {"chain", node("A", {node("B", {node("C")})}), "[0(1(2))]"},
    };
    // Each bone's children are the nearest bones below it, skipping non-bone nodes; a non-bone
    // root gives one tree per bone beneath it, and a tree with no bones gives no trees.
    for (const Case& c : cases)
        EXPECT_EQ(shape(wn::geo::buildBonesForest(BONES, c.tree)), c.forest) << c.what;
}

TEST(BonesTree, AddedChildrenShareTheirSubtrees)
{
    BonesTree leaf(2);
    BonesTree middle(1);
    middle.addChild(leaf);
    BonesTree root(0);
    root.addChild(middle);
    middle.addChild(BonesTree(7)); // the copy inside root keeps its own child list
    EXPECT_EQ(shape(root), "0(1(2))");
}

// Global transforms of the bones computed in double by the walk over the whole tree.
wn::geo::BoneTransforms<double> globals(const GeoNode& root, const std::vector<glm::dmat4>& locals)
{
    // The table is sized by the number of local transforms, one slot per bone index.
    wn::geo::BoneTransforms<double> table(locals.size());
    wn::geo::detail::processNode(root, table, glm::dmat4(1.0), locals, BONES);
    return table;
}

TEST(NodePruning, CollapseMergesNonBoneChainsAndKeepsBoneGlobals)
{
    const glm::mat4 tr = glm::rotate(translation(1, 2, 3), 0.3f, glm::vec3(0, 0, 1));
    const glm::mat4 tn = glm::scale(translation(0, -1, 0), {2, 2, 2});
    // R and N combine rotation, translation and scale, so collapsing them must compose their
    // matrices in order; B's own translation of 9 has no effect, because bone nodes use the given
    // local matrices.
    GeoNode root = node("R", tr, {node("N", tn, {node("B", translation(9, 9, 9), {})})});
    const std::vector<glm::dmat4> locals{glm::dmat4(1.0), glm::dmat4(translation(0, 0, 4)), glm::dmat4(1.0)};
    const auto before = globals(root, locals);

    wn::geo::detail::collapseNonBoneNodes(BONES, root);
    EXPECT_EQ(shape(root), "R(B)");
    // The collapsed parent holds tr * tn with the parent first, so B's global is unchanged within
    // the 1e-6 tolerance checked below.
    EXPECT_EQ(root.transform(), tr * tn);
    const auto after = globals(root, locals);
    EXPECT_LE(testsupport::maxAbsDifference(after.globals[1], before.globals[1]), 1e-6);
}

TEST(NodePruning, CollapseStopsAtBonesAndDescendsIntoBranches)
{
    GeoNode root = node("R", {node("A", {node("N1", {node("N2", {node("B")})})}), node("P", {node("Q")})});
    wn::geo::detail::collapseNonBoneNodes(BONES, root);
    // Non-bone chains fold into their top node (N2 into N1, Q into P), but the bone A is never
    // folded into R.
    EXPECT_EQ(shape(root), "R(A(N1(B)),P)");
}

TEST(NodePruning, LeafRemovalTestsChildrenBeforePruningThem)
{
    const glm::mat4 tr = translation(1, 0, 0), tn = translation(0, 2, 0), tl = translation(0, 0, 3);
    GeoNode chain = node("R", tr, {node("N", tn, {node("L", tl, {})})});

    GeoNode removed = chain;
    wn::geo::detail::removeNonBoneLeaves(BONES, removed);
    // A single pass removes only L, the one non-bone leaf at the start; N becomes a leaf only
    // afterwards and stays.
    EXPECT_EQ(shape(removed), "R(N)");

    GeoNode optimised = chain;
    wn::geo::detail::collapseNonBoneNodes(BONES, optimised);
    wn::geo::detail::removeNonBoneLeaves(BONES, optimised);
    EXPECT_EQ(shape(optimised), "R");
    // Collapse folds N and L into R, so R carries tr * tn * tl; the root R then stays even though
    // it is a leaf with no bone.
    EXPECT_EQ(optimised.transform(), tr * tn * tl);

    GeoNode mixed = node("R", {node("x"), node("B", {node("y")}), node("N", {node("C"), node("z")})});
    wn::geo::detail::removeNonBoneLeaves(BONES, mixed);
    // x and z are removed as non-bone leaves, y is removed from under bone B, and N stays because
    // it still holds bone C.
    EXPECT_EQ(shape(mixed), "R(B,N(C))");
}

TEST(ProcessNode, BoneNodesUseLocalTransformsAndTheLastVisitWins)
{
    const glm::mat4 tr = translation(1, 0, 0);
    // B appears twice; the second visit (under M) wins. C is on no node.
    GeoNode root = node("R", tr,
                        {node("A", translation(50, 0, 0), {node("B", translation(70, 0, 0), {})}),
                         node("M", translation(0, 5, 0), {node("B")})});
    // locals[2] belongs to C, which no node names, so C's slots in the table stay at identity.
    const std::vector<glm::mat4> locals{translation(0, 2, 0), translation(0, 0, 3), translation(7, 7, 7)};
    wn::geo::BoneTransforms<float> table(3);
    wn::geo::detail::processNode(root, table, glm::mat4(1.0f), locals, BONES);

    // parentGlobals holds the transform accumulated above a bone node, and globals adds the bone's
    // local matrix on top; the node's own transform is ignored, so A's translation of 50 never
    // appears.
    EXPECT_EQ(table.parentGlobals[0], tr);
    EXPECT_EQ(table.globals[0], tr * locals[0]);
    // B's values come from its visit under M, which overwrites the values from the earlier visit
    // under A.
    EXPECT_EQ(table.parentGlobals[1], tr * translation(0, 5, 0));
    EXPECT_EQ(table.globals[1], tr * translation(0, 5, 0) * locals[1]);
    EXPECT_EQ(table.globals[2], glm::mat4(1.0f));
    EXPECT_EQ(table.parentGlobals[2], glm::mat4(1.0f));
}

TEST(PointTransform, SumsWeightedProductsWithoutNormalisingAndSetsTheCorner)
{
    using Affection = wn::geo::detail::Untransformed::BoneAffection;
    glm::mat4 offset0 = translation(-1, 0, 0);
    offset0[0][3] = 0.5f; // bottom row entries keep their sums
    const glm::mat4 offset1 = glm::scale(glm::mat4(1.0f), {2, 2, 2});
    // Each influence holds a weight, a bone index and the offset already multiplied by that
    // weight.
    const std::vector<Affection> influences{{0.25f, 0, 0.25f * offset0}, {0.5f, 1, 0.5f * offset1}};
    const std::vector<glm::mat4> globals{translation(0, 4, 0), translation(0, 0, 8)};

    // 0.25 * T(0,4,0)*T(-1,0,0)' + 0.5 * T(0,0,8)*S(2), worked out by hand, then [3][3] = 1.
    glm::mat4 expected(0.0f);
    expected[0] = {1.25f, 0.5f, 0.0f, 0.125f};
    expected[1] = {0.0f, 1.25f, 0.0f, 0.0f};
    expected[2] = {0.0f, 0.0f, 1.25f, 0.0f};
    expected[3] = {-0.25f, 1.0f, 4.0f, 1.0f};
    // Column 3 traced: 0.25 times (-1, 4, 0, 1) plus 0.5 times (0, 0, 8, 1) gives (-0.25, 1, 4,
    // 0.75), and then the corner is set to 1; the weights sum to 0.75 and are not scaled up.
    EXPECT_EQ(wn::geo::detail::getPointTransform(globals, influences), expected);

    // The double overload takes the same float influences and returns the same matrix widened to
    // double.
    const std::vector<glm::dmat4> dglobals{glm::dmat4(globals[0]), glm::dmat4(globals[1])};
    EXPECT_EQ(wn::geo::detail::getPointTransform(dglobals, influences), glm::dmat4(expected));
    // With no influences the result is the identity, not a zero sum with its corner set to 1.
    EXPECT_EQ(wn::geo::detail::getPointTransform(dglobals, {}), glm::dmat4(1.0));
}

} // namespace
