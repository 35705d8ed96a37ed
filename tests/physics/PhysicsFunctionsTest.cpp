// The physics module registers its 98 rows in their place and order, with their argument counts.
#include "runtime/BuiltinFunction.h"

#include <gtest/gtest.h>

#include <iterator>

// Runs the physics registration against an emptied global function table and compares what lands
// there, row by row, with a list written out by hand. The table is shared state, so the order
// matters: copy it, empty it, register, compare, free the rows and put the copy back. The function
// is declared here by hand, so its signature has to match the definition or the test will not
// link.
void InitPhysicsFunctions();

TEST(PhysicsFunctions, RegisterInOrder)
{
    // Holds the table's fields by value, including its pointer to the rows, so whatever was
    // registered before this test can be put back at the end.
    BuiltinFunctionTable saved = BuiltinTable;
    // Starting from a count of 0 makes the first physics row land at index 0, so that index i in
    // the table lines up with expected[i]. Rows left from an earlier registration would shift
    // every comparison.
    BuiltinTable = {nullptr, 0, 0};
    InitPhysicsFunctions();
    // One expected registration: the script-visible name and the declared argument count.
    struct Row
    {
        const char* name;
        int argc;
    };
    // The position in this list is part of the check. A function added to the module needs its row
    // here at the same place, and the array's length follows from its rows.
    static const Row expected[] = {
        {"physics_world_create", 1},
        {"physics_world_gravity", 2},
        {"physics_world_update_speed", 1},
        {"physics_world_update_iterations", 1},
        {"physics_world_draw_debug", 1},
        {"physics_pause_enable", 1},
        {"physics_fixture_create", 0},
        {"physics_fixture_set_kinematic", 1},
        {"physics_fixture_set_awake", 2},
        {"physics_fixture_set_density", 2},
        {"physics_fixture_set_restitution", 2},
        {"physics_fixture_set_friction", 2},
        {"physics_fixture_set_collision_group", 2},
        {"physics_fixture_set_sensor", 2},
        {"physics_fixture_set_linear_damping", 2},
        {"physics_fixture_set_angular_damping", 2},
        {"physics_fixture_set_circle_shape", 2},
        {"physics_fixture_set_box_shape", 3},
        {"physics_fixture_set_edge_shape", 5},
        {"physics_fixture_set_polygon_shape", 1},
        {"physics_fixture_set_chain_shape", 2},
        {"physics_fixture_add_point", 3},
        {"physics_fixture_bind", 2},
        {"physics_fixture_bind_ext", 4},
        {"physics_fixture_delete", 1},
        {"physics_apply_force", 4},
        {"physics_apply_impulse", 4},
        {"physics_apply_angular_impulse", 1},
        {"physics_apply_local_force", 4},
        {"physics_apply_local_impulse", 4},
        {"physics_apply_torque", 1},
        {"physics_mass_properties", 4},
        {"physics_draw_debug", 0},
        {"physics_test_overlap", 4},
        {"physics_remove_fixture", 2},
        {"physics_get_friction", 1},
        {"physics_get_density", 1},
        {"physics_get_restitution", 1},
        {"physics_set_friction", 2},
        {"physics_set_density", 2},
        {"physics_set_restitution", 2},
        {"physics_joint_distance_create", 7},
        {"physics_joint_rope_create", 8},
        {"physics_joint_revolute_create", 11},
        {"physics_joint_prismatic_create", 13},
        {"physics_joint_pulley_create", 12},
        {"physics_joint_wheel_create", 12},
        {"physics_joint_gear_create", 5},
        {"physics_joint_weld_create", 8},
        {"physics_joint_friction_create", 7},
        {"physics_joint_enable_motor", 2},
        {"physics_joint_get_value", 2},
        {"physics_joint_set_value", 3},
        {"physics_joint_delete", 1},
        {"physics_particle_create", 8},
        {"physics_particle_delete", 1},
        {"physics_particle_delete_region_circle", 3},
        {"physics_particle_delete_region_box", 4},
        {"physics_particle_delete_region_poly", 1},
        {"physics_particle_set_flags", 2},
        {"physics_particle_set_category_flags", 2},
        {"physics_particle_draw", 4},
        {"physics_particle_draw_ext", 9},
        {"physics_particle_count", 0},
        {"physics_particle_get_data", 2},
        {"physics_particle_get_data_particle", 3},
        {"physics_particle_group_begin", 12},
        {"physics_particle_group_circle", 1},
        {"physics_particle_group_box", 2},
        {"physics_particle_group_polygon", 0},
        {"physics_particle_group_add_point", 2},
        {"physics_particle_group_end", 0},
        {"physics_particle_group_join", 2},
        {"physics_particle_group_delete", 1},
        {"physics_particle_group_count", 1},
        {"physics_particle_group_get_data", 3},
        {"physics_particle_group_get_mass", 1},
        {"physics_particle_group_get_inertia", 1},
        {"physics_particle_group_get_centre_x", 1},
        {"physics_particle_group_get_centre_y", 1},
        {"physics_particle_group_get_vel_x", 1},
        {"physics_particle_group_get_vel_y", 1},
        {"physics_particle_group_get_ang_vel", 1},
        {"physics_particle_group_get_x", 1},
        {"physics_particle_group_get_y", 1},
        {"physics_particle_group_get_angle", 1},
        {"physics_particle_set_group_flags", 2},
        {"physics_particle_get_group_flags", 1},
        {"physics_particle_get_max_count", 0},
        {"physics_particle_get_radius", 0},
        {"physics_particle_get_density", 0},
        {"physics_particle_get_damping", 0},
        {"physics_particle_get_gravity_scale", 0},
        {"physics_particle_set_max_count", 1},
        {"physics_particle_set_radius", 1},
        {"physics_particle_set_density", 1},
        {"physics_particle_set_damping", 1},
        {"physics_particle_set_gravity_scale", 1},
    };
    // ASSERT rather than EXPECT, because the loop below runs to the table's count and would read
    // past the end of expected if more rows had been registered.
    ASSERT_EQ(BuiltinTable.count, int(std::size(expected)));
    for (int i = 0; i < BuiltinTable.count; ++i)
    {
        // Compares the characters, not the pointers. Swapping physics_apply_force and
        // physics_apply_impulse is caught only here, since both take 4 arguments. EXPECT lets the
        // loop go on, so one run reports each row that differs, by index.
        EXPECT_STREQ(BuiltinTable.items[i].name, expected[i].name) << i;
        EXPECT_EQ(BuiltinTable.items[i].argc, expected[i].argc) << expected[i].name;
    }
    // Has to come before the restore, while the global table still holds the rows registered by
    // this test rather than the saved ones.
    BuiltinFunction_FreeAll();
    BuiltinTable = saved;
}
